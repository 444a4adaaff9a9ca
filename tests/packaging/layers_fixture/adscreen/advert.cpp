// Fixture: adscreen takes coderkit/contact.h and nothing else of coderkit,
// and nothing of the coders.
#include "advert.h"
#include "../unarmtxt/decode_body.h"
#include "coderkit/contact.h"
#include "coderkit/prompts.h"
