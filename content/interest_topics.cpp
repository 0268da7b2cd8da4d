// SPDX-License-Identifier: MIT
// The interest topics: entering new rates (E), how bond values are
// calculated (H) and ordering the newest rates (O).
//
// The k...Pages arrays are those content/topics.h declares for the topic
// table; the line arrays are this file's own.
#include "content/topics.h"

namespace content {

// --- E: entering new interest rates ----------------------------------------

// Eighteen text rows; the prompt comes straight after them, on row 22.
constexpr PageLine kEnterRatesLines1[] = {
    kBlank,
    kBlank,
    kBlank,
    {"UPDATE INTEREST RATES. - Allows user to input the new"},
    {"interest rates as they become available.  The Treasury"},
    {"Department announces new interest rates every May 1st and"},
    {"November 1st."},
    {"To enter the new rates into the program, you will need the"},
    {"most current interest rates, which you can get from me, the"},
    {"author of this program."},
    {"For a fee, I will mail you a letter listing all the new"},
    {"rates.  You then select option number 8 of the main program"},
    {"and type them in."},
    {"An upgrade disk that loads the new rates into the program"},
    {"automatically is also available."},
    {"The order form can be printed from one of the options on"},
    {"the main program's menu."},
    {"NOTE: It takes me about 3 weeks to get the interest rates "},
    {"from the Treasury and to get the rate letter or program ready."},
    {"So please wait until June or December before ordering the"},
    {"new rates."},
};

constexpr PageLine kEnterRatesLines2[] = {
    kBlank,
    kBlank,
    {"How to enter new interest rates into the program:"},
    {"New interest rates are entered with option number eight (8)"},
    {"of the main program's menu."},
    {"There are two interest rate tables that need to be updated. "},
    {"The first table is for bonds held over five years."},
    {"The program displays time periods in six month increments."},
    {"With your current rate update letter at hand, do one of these"},
    {"three things for each time period the program displays:"},
    {" ENTER a new interest rate,"},
    {" KEEP the displayed rate if it has not changed, or"},
    {" QUIT the routine when there are no more rates to enter."},
    {"The second table is the short-term savings bond"},
    {"rate.  This table is used for bonds issued after"},
    {"May 1, 1995."},
    {"Again, the program displays each rate and asks you to KEEP"},
    {"the rate or ENTER a new one."},
    kBlank,
};

// Two example rate tables: for bonds over five years old, the months a bond
// was bought in and the rate it earns; for the short-term rate, a date range
// and its rate. Blank rows set the tables off from the text and each other.
constexpr PageLine kEnterRatesLines3[] = {
    kBlank,
    kBlank,
    {"Example of what the interest rate tables look like:"},
    {"This is for bonds over five years old:"},
    kBlank,
    {"        FOR BONDS"},
    {"        PURCHASED       INTEREST RATE"},
    {"   May 1983 - Oct. 1983    7.06%"},
    {"   Nov.1983 - Apr. 1984    7.04%"},
    {"   May 1984 - Oct  1984    7.18%"},
    {"   Nov.1984 - Apr. 1985    7.33%"},
    kBlank,
    {"  Example of Short term chart:"},
    kBlank,
    {"       DATE RANGE     INTEREST RATE"},
    {"   May 1995 - Oct. 1995     5.25%"},
    {"   Nov 1995 - Apr. 1996     4.74%"},
    kBlank,
};

constexpr HelpPage kEnterRatesPages[] = {
    {kEnterRatesLines1, PromptKind::Continue},
    {kEnterRatesLines2, PromptKind::Continue},
    {kEnterRatesLines3, PromptKind::ForTheMainMenu},
};

// --- H: how the bond values are calculated ---------------------------------

constexpr PageLine kHowCalculatedLines1[] = {
    kBlank,
    kBlank,
    kBlank,
    {"Interest on bonds is compounded several ways depending on"},
    {"the age of the bond and when it was issued. "},
    kBlank,
    {"For Bonds issued after May 1, 1995;"},
    {"These bonds earn short-term rates for their first five years."},
    {"This rate is 85% of the average of six-months Treasury security"},
    {"yields.  Interest on these bonds is compounded semiannually. "},
    {"Once these bonds are at least five years old, they enter the"},
    {"guaranteed minimum/supply and demand program.  See the rule"},
    {"for bonds over five years old, below."},
    kBlank,
};

constexpr PageLine kHowCalculatedLines2[] = {
    kBlank,
    kBlank,
    kBlank,
    {"How interest on the bonds compounded continued;"},
    {"For Bonds issued between March 1, 1993 and May 1, 1995;"},
    {"These bonds earn 4.0% if they are between six(6) months and"},
    {"five (5) years of age.  The interest is compounded monthly"},
    {"until the bond is five years old."},
    {"Once held five years or more, they enter the guaranteed minimum/"},
    {"supply and demand program (see rule for bonds over 5 years old)."},
    kBlank,
    {"For Bonds issued before March 1, 1993;"},
    {"These older bonds earn interest in several ways.  They"},
    {"earn a guaranteed rate of 6.0% after they are 5 years old."},
    {"For bonds under 5 years old the interest rate steps-up every"},
    {"six(6) months starting at 4.16% until it reaches 6.0% (5 yrs.)."},
    {"Under 30 months old, the interest is compounded monthly."},
    {"Between 30 months and 5 years, it is compounded semi-annually."},
    {"As a bond ages into a different rate, it earns"},
    {"the new rate, and the new rate is compounded"},
    {"from the bond's issue date."},
    kBlank,
};

constexpr PageLine kHowCalculatedLines3[] = {
    kBlank,
    kBlank,
    {"How interest on the bonds compounded continued;"},
    {"For Bonds over five(5) years old the interest paid on them"},
    {"is paid semi-annually.  The rate paid on bonds over five (5)"},
    {"years old is one of two values: the guaranteed minimum rate"},
    {"for the bond's issue date, or the market rate set by supply"},
    {"and demand."},
    kBlank,
};

// All three pages close with "continue"; after the third the menu returns.
constexpr HelpPage kHowCalculatedPages[] = {
    {kHowCalculatedLines1, PromptKind::Continue},
    {kHowCalculatedLines2, PromptKind::Continue},
    {kHowCalculatedLines3, PromptKind::Continue},
};

// --- O: ordering the newest interest rates ---------------------------------

constexpr PageLine kOrderRatesLines[] = {
    kBlank,
    kBlank,
    {" How to get the new interest rates"},
    kBlank,
    {"Selecting option 'P' of the main program's menu prints an"},
    {"order form for the new interest rates.  The new rates come"},
    {"in two forms:"},
    {"The first is a paper listing all the new rates so you can enter"},
    {"them yourself.  The cost is $1.00"},
    {"The second is a floppy disk holding an upgrade program"},
    {"that will enter the new rates"},
    {"for you.  The cost of a disk is $2.00."},
    {"Remember the rates only come out in May and November."},
    {"Please wait until the middle or end of the month before"},
    {"ordering the new rates."},
    kBlank,
};

constexpr HelpPage kOrderRatesPages[] = {{kOrderRatesLines, PromptKind::GoToMainMenu}};

}  // namespace content
