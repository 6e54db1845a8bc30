// A die body beside what a run varies: the one rule for every front end.  A
// slot that the body machines to a profile takes no gap from the run (the
// gap would be dropped without a word), and every profile lies within the
// width of every die the run solves.
#pragma once

#include <string>
#include <vector>

#include "solver/DieBody.h"
#include "solver/FieldTexts.h"
#include "study/MeltRequest.h"

namespace tarnivel {

// "BY H2: the die body's machined slot2_gap replaces it" for the first of
// `named` whose slot `body` machines to a profile; empty when none is.
std::string MachinedGapRefusal(const DieBody& body, const std::vector<NamedParameter>& named);

// The reader's message (naming the file and the key) for the first of
// `widths` (W, cm) that a profile of `body` reaches beyond; empty when every
// profile fits every width.
std::string DieBodyWidthProblem(const DieBody& body, const std::vector<double>& widths);

// Reads the die-body file `path` for a run (texts.dieBodyFile and
// texts.dieBody, given to every case made from the texts); the reader's
// message, naming the file and the key, with `texts` left as they were when
// the file cannot be used.
std::string ReadRunDieBody(FieldTexts& texts, const std::string& path);

}  // namespace tarnivel
