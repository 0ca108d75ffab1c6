#include "link/dash_link.h"
