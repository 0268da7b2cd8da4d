// SPDX-License-Identifier: MIT
// The general topics: notes, support and hints (N), the disclaimer (D) and
// the shareware association and shareware (W). The contact lines take their
// values from the build settings in content/contacts.h.
//
// The k...Pages arrays are those content/topics.h declares for the topic
// table; the line arrays are this file's own.
#include "content/contacts.h"
#include "content/topics.h"

namespace content {
namespace {

// A contact line for a build setting. CMake limits each setting to `room`
// characters; that room must be what the words leave on the line, or a
// value CMake accepted could still be too long. A mismatch stops the build
// here: fix the setting's room in content/CMakeLists.txt.
consteval ContactLine settingLine(std::string_view words, std::string_view value,
                                  std::size_t room) {
  if (words.size() + room != kMaxLineWidth) {
    throw "room of the setting in content/CMakeLists.txt does not match its words";
  }
  return contactLine(words, value);
}

constexpr std::string_view kUnderName = "              ";  // lines up under the name
constexpr std::string_view kAddressIndent = "          ";

constexpr ContactLine kSupportPhoneLine =
    settingLine("Phone: ", contacts::kSupportPhone, contacts::kSupportPhoneRoom);
constexpr ContactLine kSupportEmailLine =
    settingLine("E-mail: ", contacts::kSupportEmail, contacts::kSupportEmailRoom);
constexpr ContactLine kSupportNameLine =
    settingLine("or write me:  ", contacts::kSupportName, contacts::kSupportNameRoom);
constexpr ContactLine kSupportAddress1Line =
    settingLine(kUnderName, contacts::kSupportAddress1, contacts::kSupportAddress1Room);
constexpr ContactLine kSupportAddress2Line =
    settingLine(kUnderName, contacts::kSupportAddress2, contacts::kSupportAddress2Room);

constexpr ContactLine kOrderNameLine =
    settingLine(kAddressIndent, contacts::kOrderName, contacts::kOrderNameRoom);
constexpr ContactLine kOrderStreetLine =
    settingLine(kAddressIndent, contacts::kOrderStreet, contacts::kOrderStreetRoom);
constexpr ContactLine kOrderTownLine =
    settingLine(kAddressIndent, contacts::kOrderTown, contacts::kOrderTownRoom);

constexpr ContactLine kOmbudsmanAddressLine = settingLine(
    "Ombudsman's address: ", contacts::kOmbudsmanAddress, contacts::kOmbudsmanAddressRoom);
constexpr ContactLine kOmbudsmanFaxLine =
    settingLine("Ombudsman's fax: ", contacts::kOmbudsmanFax, contacts::kOmbudsmanFaxRoom);
constexpr ContactLine kOmbudsmanOnlineLine = settingLine(
    "Ombudsman's online ID: ", contacts::kOmbudsmanOnline, contacts::kOmbudsmanOnlineRoom);

}  // namespace

// --- N: notes, support, hints and miscellaneous information ----------------

// Twenty-five rows and the prompt: one more than the text area holds, so
// the two leading blank rows scroll away and the prompt ends on row 24.
constexpr PageLine kNotesLines1[] = {
    kBlank,
    kBlank,
    {"NOTES, HINTS & MISC.:"},
    kBlank,
    {"Bonds must be held at least six(6) months before they start"},
    {"collecting interest."},
    {"The Print routine assumes 8.5 x 11 inch paper.  It will"},
    {"print 50 lines per page."},
    kBlank,
    {"The only printer restriction I know about is that a Cannon"},
    {"Jet printer must be run in LQ mode."},
    kBlank,
    {"Varnoka needs current interest rates to calculate"},
    {"what your bonds are worth.  When Varnoka starts, it checks"},
    {"whether its interest rates are over seven months old.  If they"},
    {"are, it displays a message saying that they need to be updated."},
    kBlank,
    {"The program also checks the interest rates as it uses them."},
    {"If a rate is missing or invalid, it displays a warning during"},
    {"the update bond value routine (option 3 of the main program)."},
    {"You need to update the interest rates as soon as possible."},
    {"Varnoka will keep running, but it will set the value of"},
    {"every bond covered by the missing interest"},
    {"rate 1 / 2 of its face value."},
    kBlank,
};

// The prompt follows the last removal instruction directly, on row 24.
constexpr PageLine kNotesLines2[] = {
    kBlank,
    {"SUPPORT POLICY"},
    kBlank,
    {"If you have any problem with Varnoka, please contact me."},
    {"I am always willing to help."},
    {"If the problem can't be fixed, you are entitled to a refund."},
    {kSupportPhoneLine.text()},
    {kSupportEmailLine.text()},
    {kSupportNameLine.text()},
    {kSupportAddress1Line.text()},
    {kSupportAddress2Line.text()},
    kBlank,
    {"HOW TO REMOVE THIS PROGRAM FROM YOUR COMPUTER"},
    {"If Loaded as a DOS Program:"},
    {"Use the del command to delete every file in the program's"},
    {"directory, then use the RD command to remove the directory."},
    {"Your DOS user's manual explains these commands."},
    {"If loaded as a DOS program running under Windows 3.x:"},
    {"Use File Manager to delete all the program's files and its"},
    {"directory from your hard drive."},
    {"If loaded as a DOS program under Windows95:"},
    {"Use Explorer or My Computer to drag the program's folder and"},
    {"its contents to the recycle bin."},
};

constexpr PageLine kNotesLines3[] = {
    kBlank,
    kBlank,
    {"Do you want more information about your saving bonds?"},
    {"I have another program that displays useful information"},
    {"about your savings bonds:"},
    {"1. The age of the bond in actual years."},
    {"2. The age of the bond in 'bond years'.  The interest on the"},
    {"   older bonds is earned semiannually, so when you cash a bond"},
    {"   you can lose up to six months of interest.  This shows which"},
    {"   bonds are best to sell (the ones that lose the least"},
    {"   interest)."},
    {"3. Displays the interest rate the bond is currently earning."},
    {"4. Allows you to sort your bonds by the interest rate."},
    kBlank,
    {"That program reads the same files as Varnoka, so you don't"},
    {"have to enter anything again.  Just load it and run it."},
    {"To get it, send $5.00 to the address below and ask for the"},
    {"Information program."},
    {kOrderNameLine.text()},
    {kOrderStreetLine.text()},
    {kOrderTownLine.text()},
    kBlank,
};

constexpr HelpPage kNotesPages[] = {
    {kNotesLines1, PromptKind::Continue},
    {kNotesLines2, PromptKind::Continue},
    {kNotesLines3, PromptKind::GoToMainMenu},
};

// --- D: the disclaimer -----------------------------------------------------

constexpr PageLine kDisclaimerLines1[] = {
    kBlank,
    kBlank,
    kBlank,
    {"VARNOKA will track up to 1,000, EE Savings bonds. "},
    {"It lets you input, delete and arrange a bond portfolio, and it"},
    {"has an option that prints a hard copy of the portfolio."},
    {"VARNOKA allows the user to input new interest rates, or"},
    {"update them as they change.  You can read more about this"},
    {"under UPDATE INTEREST RATES."},
    {"Due to program rounding, the new (calculated) value of bonds"},
    {"may be off by as much as fifty cents.  For this reason you"},
    {"should treat the values the program produces as an estimate"},
    {"of the actual value.  VARNOKA does not accurately calculate"},
    {"values of bonds issued before 1983 (the value is underestimated)."},
    kBlank,
};

// The prompt follows "of Varnoka." directly, on row 11.
constexpr PageLine kDisclaimerLines2[] = {
    kBlank,
    kBlank,
    {"               DISCLAIMER -AGREEMENT"},
    {"Users of Varnoka must accept this disclaimer of"},
    {"warranty: Varnoka is supplied as is.  The author disclaims all"},
    {"warranties, expressed or implied, including without limitation"},
    {"the warranties of merchantability and of fitness for any"},
    {"purpose.  The author assumes no liability for damages, direct"},
    {"or consequential, which may result from the use"},
    {"of Varnoka."},
};

constexpr PageLine kDisclaimerLines3[] = {
    kBlank,
    kBlank,
    kBlank,
    {"                 LEGAL NOTICE"},
    {"Although the author believes VARNOKA to be free of major flaws"},
    {"and to track your EE SAVINGS BONDS as accurately as stated,"},
    {"he assumes no responsibility for any unforeseen errors that"},
    {"might occur with the program in the future."},
    kBlank,
};

constexpr HelpPage kDisclaimerPages[] = {
    {kDisclaimerLines1, PromptKind::Continue},
    {kDisclaimerLines2, PromptKind::Continue},
    {kDisclaimerLines3, PromptKind::GoToTheMainMenu},
};

// --- W: the ASP and shareware ----------------------------------------------

constexpr PageLine kSharewareLines1[] = {
    kBlank,
    kBlank,
    kBlank,
    {"The Association of Shareware Professionals (ASP) began in"},
    {"April 1987, as a small group of software authors and vendors"},
    {"marketing their programs through shareware, which lets users"},
    {"try software before they purchase it."},
    {"Its founders meant to strengthen shareware as an alternative"},
    {"to commercial software.  They set out to do this by"},
    {"encouraging broader distribution of shareware, and by"},
    {"informing users about shareware programs and shareware"},
    {"marketing."},
    kBlank,
};

constexpr PageLine kSharewareLines2[] = {
    kBlank,
    {"Definition of Shareware:"},
    kBlank,
    {"Shareware distribution gives users a chance to try software"},
    {"before buying it."},
    {"Shareware and commercial software are protected by the same"},
    {"legal rights.  The holder of those rights keeps all of them,"},
    {"with a few exceptions."},
    {"Shareware authors are programmers, just like the authors of"},
    {"commercial software, and their programs are of comparable"},
    {"quality."},
    {"The main difference is the method of distribution: the author"},
    {"grants the right to copy and distribute the software, either"},
    {"to everyone or to a specific group."},
    kBlank,
};

constexpr PageLine kSharewareLines3[] = {
    kBlank,
    kBlank,
    {"Shareware is a distribution method, not a type of software."},
    {"You should find the software that suits your needs and"},
    {"pocketbook, whether it is commercial or shareware."},
    {"Shareware makes that easier:"},
    {" - you can try before you buy,"},
    {" - its low overhead keeps prices low, and"},
    {" - if you don't use the product, you don't pay for it."},
    kBlank,
    {"ASP Ombudsman statement"},
    kBlank,
    {"This program is produced by a member of the Association of"},
    {"Shareware Professionals (ASP).  The ASP wants to make sure"},
    {"that the shareware principle works for you.  If you are"},
    {"unable to resolve a shareware-related problem with an ASP"},
    {"member by contacting the member directly, the ASP Ombudsman"},
    {"can help you resolve the dispute.  The ASP Ombudsman does not"},
    {"provide technical support for members' products."},
    {kOmbudsmanAddressLine.text()},
    {kOmbudsmanFaxLine.text()},
    {kOmbudsmanOnlineLine.text()},
    kBlank,
};

constexpr HelpPage kSharewarePages[] = {
    {kSharewareLines1, PromptKind::Continue},
    {kSharewareLines2, PromptKind::Continue},
    {kSharewareLines3, PromptKind::GoToTheMainMenu},
};

}  // namespace content
