// Fixture for check_layers.cmake: the lowest layer reaching up is wrong.
#pragma once
#include <string>

#include "coderkit/prompts.h"
#include "files_detail.h"
