// The robots of a broker as the session's views show them: the overview of every robot, its
// board and the words it is shown in, and the robots' profiles. The views (the Robots window,
// the profiles dialog, the robots' notices) include this rather than the robots' own headers.
#pragma once

#include "robots/profile_store.h"
#include "robots/robot_board.h"
#include "robots/robot_overview.h"
#include "robots/robot_text.h"
#include "robots/team_watch.h"
