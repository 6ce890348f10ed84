#pragma once
#include "top/a/one.h"
