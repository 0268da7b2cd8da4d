// SPDX-License-Identifier: MIT
// The portfolio operations: input, value update, removal, arrangement,
// search and printing. One page each, all closed by the same prompt.
//
// The k...Pages arrays are those content/topics.h declares for the topic
// table; the line arrays are this file's own.
#include "content/topics.h"

namespace content {

constexpr PageLine kInputLines[] = {
    kBlank,
    kBlank,
    kBlank,
    {"INPUT BOND DATA - Allows user to input a EE Savings"},
    {"Bond (1,000 bonds max.).  After the input routine terminates,"},
    {"the program will automatically update the value of all bonds."},
    kBlank,
};

constexpr PageLine kUpdateLines[] = {
    kBlank,
    kBlank,
    kBlank,
    {"UPDATE BOND VALUES - This routine reads the entire portfolio"},
    {"and calculates the current value of all the bonds using"},
    {"today's date."},
    kBlank,
};

constexpr PageLine kRemoveLines[] = {
    kBlank,
    kBlank,
    kBlank,
    {"REMOVE A BOND  - Allows the user to remove a bond from the"},
    {"portfolio.  There are two ways to remove a bond:"},
    {" 1) Input the desired bond Serial Number.  The program"},
    {"    will find that number and remove it."},
    {" 2) The program will display all the bonds, and allow the"},
    {"    user to choose the correct bond by its row number."},
    kBlank,
    {"After a bond is removed, the program will compress the"},
    {"bond file.  This provides a constant and accurate count of"},
    {"the number of bonds in the portfolio."},
    kBlank,
};

constexpr PageLine kArrangeLines[] = {
    kBlank,
    kBlank,
    kBlank,
    {"ARRANGE BONDS - Allows user to arrange in one of four ways:"},
    {" A)  Arranges by issue date (oldest first or newest first)."},
    {" B)  Arranges bonds by face value (largest first or smallest"},
    {"     first)."},
    {" C)  Arrange by serial number (ascending or descending order)"},
    kBlank,
    {"WARNING: This routine is not time efficient.  If there are"},
    {"1,000 bonds in the portfolio, it could take up to 2 hours"},
    {"to finish the routine (depending on machine speed)."},
    kBlank,
};

constexpr PageLine kSearchLines[] = {
    kBlank,
    kBlank,
    kBlank,
    {"SEARCH FOR A BOND - This selection prompts for a bond"},
    {"Serial Number, then provides the row(s) the bond resides"},
    {"in.  This routine is useful if you need to check on the"},
    {"status of a bond (if previously entered or deleted)."},
    {"If the program finds the SN more than once, it will give"},
    {"all locations."},
    kBlank,
};

// Two leading blank rows here, not three.
constexpr PageLine kPrintLines[] = {
    kBlank,
    kBlank,
    {"PRINT PORTFOLIO - Generates a hard copy of the portfolio."},
    {"The program sends the output to LPT1.  Since the output"},
    {"is strictly ASCII(no special or fancy stuff), the program"},
    {"should work with all printers."},
    {"The only limitation I know about is that the Cannom Bubble"},
    {"Jet printers must be run in LQ mode."},
    kBlank,
};

constexpr HelpPage kInputPages[] = {{kInputLines, PromptKind::GoToTheMainMenu}};
constexpr HelpPage kUpdatePages[] = {{kUpdateLines, PromptKind::GoToTheMainMenu}};
constexpr HelpPage kRemovePages[] = {{kRemoveLines, PromptKind::GoToTheMainMenu}};
constexpr HelpPage kArrangePages[] = {{kArrangeLines, PromptKind::GoToTheMainMenu}};
constexpr HelpPage kSearchPages[] = {{kSearchLines, PromptKind::GoToTheMainMenu}};
constexpr HelpPage kPrintPages[] = {{kPrintLines, PromptKind::GoToTheMainMenu}};

}  // namespace content
