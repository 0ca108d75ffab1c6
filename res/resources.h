// The embedded pictures (":/orvane/<ID>.png"). orvane_res is a static library, so nothing
// would pull its resource data into a program by itself: call InitOrvaneResources() once at
// start, before the first picture is loaded. Any thread; repeated calls do nothing.
#pragma once

void InitOrvaneResources();
