// A rule layer header that reaches for Qt: the layering check must refuse it.
#pragma once

#include <QString>
#include <string>
