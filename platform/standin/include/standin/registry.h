#pragma once
#include "standin/types.h"
