// Where the user's things live and how they are kept, as the session's views use them: the
// configuration and recordings folders, the port names and their links, brokers' addresses,
// the clocks, safe file replacement, the settings file's commands, the display rate, the
// start-up choices and Recent Recordings. The views include this rather than the layers below
// the session; the preferences themselves are session/user_preferences.h.
#pragma once

#include "platform/broker_url.h"
#include "platform/clock.h"
#include "platform/config_folder.h"
#include "platform/data_folder.h"
#include "platform/file_replace.h"
#include "platform/mqtt_client.h"
#include "platform/port_names.h"
#include "settings/display_rate.h"
#include "settings/recent_recordings.h"
#include "settings/settings_file.h"
#include "settings/settings_target.h"
#include "settings/startup_choices.h"
