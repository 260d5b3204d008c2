#include "base/Date.h"
