#pragma once
#include "top/a/deep/three.h"
