// All marker kinds laid over the graph: protected areas, play areas and waypoints.
#pragma once

#include "ui/PlayAreas.h"
#include "ui/ProtectedAreas.h"
#include "ui/Waypoints.h"
