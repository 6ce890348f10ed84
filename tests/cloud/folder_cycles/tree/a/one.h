#pragma once
#include "tree/b/two.h"
