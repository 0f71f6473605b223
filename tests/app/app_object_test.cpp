#include "tests/app/app_fixture.h"
