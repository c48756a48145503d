#pragma once

// The text hash and open-addressing helpers live with the other containers.
#include "foundation/TextHash.h"
