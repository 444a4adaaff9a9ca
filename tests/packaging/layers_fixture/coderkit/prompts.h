// Fixture: coderkit may use platform.
#pragma once
#include "platform/files.h"
