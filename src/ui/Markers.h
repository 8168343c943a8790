// All marker kinds laid over the graph: protected areas, play areas and waypoints.
#pragma once

#include "align/PlayAreas.h"
#include "align/ProtectedAreas.h"
#include "ui/Waypoints.h"
