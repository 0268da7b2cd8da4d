// The topics of each group, defined in the sources beside this header and
// gathered into the topic table by viewer/topics.cpp.
#pragma once

#include "viewer/topics.h"

namespace content {

// Portfolio operations: I, U, R, A, S, P.
extern const viewer::HelpTopic kInputTopic, kUpdateTopic, kRemoveTopic, kArrangeTopic,
    kSearchTopic, kPrintTopic;
// Interest rates: E, H, O.
extern const viewer::HelpTopic kEnterRatesTopic, kHowCalculatedTopic, kOrderRatesTopic;
// Notes, disclaimer and shareware: N, D, W.
extern const viewer::HelpTopic kNotesTopic, kDisclaimerTopic, kSharewareTopic;

}  // namespace content
