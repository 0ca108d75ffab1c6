// A view that reaches past the session into the link: the layer check must refuse it.
#include "link/dash_link.h"
