#pragma once
#include "tree/a/one.h"
