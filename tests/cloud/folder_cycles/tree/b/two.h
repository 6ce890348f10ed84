#pragma once
#include "tree/a/one.h"
#include "tree/wire/format.h"
