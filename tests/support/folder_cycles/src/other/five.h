#pragma once
#include "top/c/four.h"
