#include "platform/MainLoop.h"
