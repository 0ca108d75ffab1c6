// A link header that reaches up into the windows: the layer check must refuse it.
#pragma once

#include "ui/dashboard_window.h"
