#include "frames/UXSelControl.h"

#include "shell/UFXFrame.h"
