// The user's preferences (orvane.conf, QSettings) as the session's views keep them: each
// preference's name, its reading and writing, and Recent Recordings as stored. The views
// include this rather than the settings' own header; it needs Qt, so the Qt-free parts of the
// views (the plots' arithmetic) include session/user_settings.h only.
#pragma once

#include "settings/preferences.h"
