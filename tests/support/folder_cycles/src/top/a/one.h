#pragma once
#include "top/b/two.h"
