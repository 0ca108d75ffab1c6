// A source of the stream that shows a box and names a menu command: refused as well.
#include "base/message_box.h"
#include "res/resource_ids.h"
