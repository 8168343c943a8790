// Colour schemes: the colour table saved as a parameter block and loaded back.
//
// The block is named "Comps" and holds one block "Comp" per colour, in code order, with
// "Type" (1 colour, 2 gradient), "Code" (a block with "Mod" and "CompID"), "R", "G", "B",
// "A" (doubles 0..1), "Name" and "Edit"; a gradient adds one block "GradColor" per stop,
// in order, holding "Position" (0..1) and "Color" (a block with "R", "G", "B", "A").
// A scheme file is a binary session with the header kColourSchemeHeader and the "Comps"
// block as its root.
//
// Loading checks the whole scheme before it touches the table: a missing field, an unknown
// type or a component outside 0..1 gives 7516 and leaves the table as it was. Used by one
// thread.
#pragma once

#include "paramblock/ParameterBlock.h"
#include "platform/Colours.h"

class CFileName;

// The identifier at the start of a colour-scheme file.
extern const char* const kColourSchemeHeader;

// Fills pComps (cleared first, and named "Comps") with the table.
void SaveColourScheme(const CComponentsColors& table, CParameterBlock* pComps);
// Replaces the table's entries by the scheme in comps, which is the "Comps" block itself or
// holds one. 0, or 7516 (the table untouched) when it is not a valid scheme.
int LoadColourScheme(const CParameterBlock& comps, CComponentsColors* pTable);

// The file forms: 0, 2035 when the file cannot be written or read, 7534 when it is not a
// colour-scheme file, 7516 when its block is damaged or not a valid scheme.
int SaveColourSchemeFile(const CComponentsColors& table, const CFileName& file);
int LoadColourSchemeFile(const CFileName& file, CComponentsColors* pTable);
