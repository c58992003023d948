/*
 * Supplies the fixed word pools that sample data is drawn from: names, streets, cities, property
 * kinds, offense and person codes, drug and analysis terms, units, notes and custody events. Each
 * pool is a function-local static that is built once, on the first call, and handed out by const
 * reference, so callers may hold references or pointers into it for the rest of the program.
 * Callers choose entries by index with their seeded random source. A pool's size and order are
 * therefore part of what a given seed produces: adding, removing or reordering entries changes the
 * sample data of every run with that seed.
 */
#include "tools/SampleWords.h"

namespace ek::tools::words {

const QStringList& lastNames()
{
    // Sixty surnames, all upper case like every pool here. None is longer than nine characters,
    // well within the 15 that Seeder.cpp keeps of a name it writes into an offense-report person.
    static const QStringList names{
        "ABERNATHY", "ALVAREZ",  "ASHFORD",  "BALDWIN",  "BARRETT",  "BECKETT",  "BRADSHAW", "BRENNAN",  "CALDWELL", "CARVER",
        "CHANDLER", "COLLIER",  "CRAWFORD", "DALTON",   "DELGADO",  "DONOVAN",  "DUNCAN",   "ELLISON",  "ESPINOZA", "FARRELL",
        "FLETCHER", "GALLAGHER", "GARNER",  "GRAVES",   "HALLORAN", "HARMON",   "HAWKINS",  "HOLLOWAY", "IVERSON",  "JANSEN",
        "KEATING",  "KESSLER",  "LANDRY",   "LOCKHART", "MADDOX",   "MALONE",   "MERCER",   "MORENO",   "NAVARRO",  "NORWOOD",
        "OKAFOR",   "OSBORNE",  "PALMER",   "PRESCOTT", "QUINTERO", "RAMSEY",   "REYNOLDS", "SANDOVAL", "SHEPARD",  "SINCLAIR",
        "STRATTON", "SULLIVAN", "TALBOT",   "THORNTON", "VANCE",    "WALLACE",  "WHITAKER", "WINSLOW",  "YATES",    "ZIMMERMAN"};
    return names;
}

const QStringList& maleFirstNames()
{
    static const QStringList names{"AARON", "BENJAMIN", "CALVIN",  "DANIEL", "EDWARD",  "FRANK",  "GORDON", "HENRY",
                                   "ISAAC", "JAMES",    "KENNETH", "LUCAS",  "MARCUS",  "NATHAN", "OSCAR",  "PATRICK",
                                   "RAYMOND", "SAMUEL", "THOMAS",  "VICTOR", "WALTER",  "XAVIER", "JOHN",   "MIGUEL"};
    return names;
}

const QStringList& femaleFirstNames()
{
    static const QStringList names{"ABIGAIL", "BEATRICE", "CAROLINE", "DIANA",   "ELENA",  "FIONA",  "GRACE",   "HANNAH",
                                   "IRENE",   "JULIA",    "KATHERINE", "LAURA",  "MARGARET", "NADIA", "OLIVIA",  "PAULA",
                                   "REBECCA", "SOPHIA",   "TERESA",   "VALERIE", "WENDY",  "YVONNE", "MARIA",   "ROSA"};
    return names;
}

const QStringList& streets()
{
    // Bare street names, some of two words. Seeder.cpp appends " ST" and draws a house number from
    // 100 to 9999 when it writes an address, so entries carry no suffix or number.
    static const QStringList names{"MAPLE",   "OAK",      "CEDAR",   "WILLOW",   "RIVER",    "LAKESHORE", "HILLCREST", "MAIN",
                                   "CHURCH",  "MILL",     "SPRING",  "MEADOW",   "ORCHARD",  "VALLEY",    "PINE RIDGE", "HARBOR",
                                   "STATION", "FOUNDRY",  "CANAL",   "BRIDGE",   "SUMMIT",   "PRAIRIE",   "GRANITE",   "ASH"};
    return names;
}

const QStringList& cities()
{
    // Eight cities. Seeder.cpp writes each one with the state NV and a random five-digit zip, so
    // nothing here ties a city to a zip code.
    static const QStringList names{"HARLOW", "EASTBROOK", "MILLBANK", "CEDAR FALLS", "NORTH HAVEN", "WESTON GROVE", "RIDGEFIELD", "PORT ALDEN"};
    return names;
}

const std::vector<PropertyKind>& propertyKinds()
{
    // Fields in declaration order: description, items, brands, minimum and maximum value, firearm,
    // vehicle and drug flags, and draw weight. The weights add up to 117, so NARCOTICS (12) comes
    // up in about one item in ten, and SHOTGUN or ALCOHOL (2) in fewer than one in fifty. A
    // maximum of 0 makes Seeder.cpp leave an item's value empty, and an empty brand list leaves
    // brand, model and serial empty. Seeder.cpp looks each description up among the reference
    // property types and takes a random type when it is missing.
    static const std::vector<PropertyKind> kinds{
        {"HANDGUN", {"SEMI-AUTOMATIC PISTOL", "REVOLVER", "PISTOL WITH MAGAZINE", "DERRINGER"}, {"ARDENT ARMS", "KESTREL", "NORTHFIELD", "VANTAGE"}, 150, 1200, true, false, false, 6},
        {"RIFLE", {"BOLT ACTION RIFLE", "SEMI-AUTOMATIC RIFLE", "LEVER ACTION RIFLE"}, {"KESTREL", "NORTHFIELD", "RIDGELINE"}, 200, 2500, true, false, false, 3},
        {"SHOTGUN", {"PUMP SHOTGUN", "DOUBLE BARREL SHOTGUN", "SEMI-AUTOMATIC SHOTGUN"}, {"NORTHFIELD", "RIDGELINE", "ARDENT ARMS"}, 150, 1500, true, false, false, 2},
        {"AMMUNITION", {"BOX OF 9MM CARTRIDGES", "LOOSE ROUNDS", "SHOTGUN SHELLS", "SPENT CASINGS"}, {}, 5, 80, false, false, false, 5},
        {"KNIFE", {"FOLDING KNIFE", "KITCHEN KNIFE", "FIXED BLADE KNIFE", "BUTTERFLY KNIFE"}, {}, 5, 150, false, false, false, 5},
        {"NARCOTICS", {"PLASTIC BAG WITH WHITE POWDER", "GREEN LEAFY SUBSTANCE", "PILL BOTTLE", "CRYSTALLINE SUBSTANCE", "FOIL PACKETS"}, {}, 0, 0, false, false, true, 12},
        {"DRUG PARAPHERNALIA", {"GLASS PIPE", "DIGITAL SCALE", "SYRINGES", "GRINDER"}, {}, 1, 60, false, false, false, 5},
        {"CELL PHONE", {"SMARTPHONE", "SMARTPHONE WITH CRACKED SCREEN", "FLIP PHONE", "PREPAID PHONE"}, {"ORBITEL", "NOVACOM", "PIXELON", "TALKWELL"}, 50, 1100, false, false, false, 9},
        {"COMPUTER", {"LAPTOP COMPUTER", "TABLET", "DESKTOP TOWER", "EXTERNAL HARD DRIVE", "USB DRIVE"}, {"DATAVALE", "ORBITEL", "CIRRUS", "NOVACOM"}, 20, 2400, false, false, false, 6},
        {"JEWELRY", {"GOLD RING", "SILVER NECKLACE", "WRISTWATCH", "EARRINGS", "BRACELET"}, {}, 20, 3000, false, false, false, 6},
        {"CURRENCY", {"US CURRENCY", "COINS", "MONEY ORDER", "GIFT CARDS"}, {}, 1, 9000, false, false, false, 6},
        {"CLOTHING", {"BLACK HOODED SWEATSHIRT", "BLUE JEANS", "RED JACKET", "BASEBALL CAP", "PAIR OF SHOES"}, {}, 5, 200, false, false, false, 6},
        {"BICYCLE", {"MOUNTAIN BIKE", "ROAD BIKE", "BMX BIKE", "CHILD BIKE"}, {"TRAILMARK", "VELOCE", "SUMMIT CYCLES"}, 40, 1500, false, false, false, 4},
        {"TOOLS", {"CORDLESS DRILL", "CIRCULAR SAW", "TOOLBOX WITH TOOLS", "BOLT CUTTERS", "CROWBAR"}, {"IRONCLAD", "TORQUEMASTER", "BUILDRITE"}, 10, 600, false, false, false, 5},
        {"ELECTRONICS", {"FLAT SCREEN TELEVISION", "GAME CONSOLE", "DIGITAL CAMERA", "BLUETOOTH SPEAKER", "HEADPHONES"}, {"PIXELON", "SONAVIA", "CIRRUS"}, 20, 1800, false, false, false, 5},
        {"DOCUMENTS", {"DRIVER LICENSE", "PASSPORT", "CHECKBOOK", "CREDIT CARDS", "NOTEBOOK WITH LEDGER"}, {}, 0, 0, false, false, false, 5},
        {"BIOLOGICAL SAMPLE", {"BUCCAL SWAB", "BLOOD SAMPLE", "HAIR SAMPLE", "SEXUAL ASSAULT KIT"}, {}, 0, 0, false, false, false, 4},
        {"LATENT PRINTS", {"LIFT CARD", "PHOTOGRAPH OF PRINT", "PRINT ON GLASS"}, {}, 0, 0, false, false, false, 3},
        {"VEHICLE PARTS", {"CATALYTIC CONVERTER", "LICENSE PLATE", "CAR STEREO", "WHEEL AND TIRE"}, {"AUTOVANCE", "ROADSTAR"}, 20, 900, false, true, false, 3},
        {"PURSE / WALLET", {"BROWN LEATHER WALLET", "BLACK PURSE", "BACKPACK", "DUFFEL BAG"}, {}, 5, 250, false, false, false, 5},
        {"KEYS", {"SET OF KEYS", "CAR KEY FOB", "SINGLE KEY"}, {}, 1, 150, false, false, false, 3},
        {"VIDEO RECORDING", {"DVD WITH SURVEILLANCE VIDEO", "USB DRIVE WITH VIDEO", "BODY CAMERA COPY"}, {}, 0, 0, false, false, false, 4},
        {"ALCOHOL", {"OPEN CONTAINER", "BOTTLE OF VODKA", "CASE OF BEER"}, {}, 5, 60, false, false, false, 2},
        {"OTHER", {"MISCELLANEOUS ITEM", "SPORTING GOODS", "MUSICAL INSTRUMENT", "LAWN EQUIPMENT"}, {}, 5, 500, false, false, false, 3}};
    return kinds;
}

const std::vector<CodeText>& offenseCodes()
{
    // Seeder.cpp treats an offense whose code is FOUN or SAFE as found property. Such items are
    // filed as non-evidence, and their reports are numbered only seven times in ten. Those two
    // codes must keep their spelling for that to happen.
    static const std::vector<CodeText> codes{
        {"ASLT", "ASSAULT"},           {"AGAS", "AGGRAVATED ASSAULT"},     {"BURG", "BURGLARY"},
        {"BURV", "BURGLARY OF VEHICLE"}, {"THFT", "THEFT"},                {"SHOP", "SHOPLIFTING"},
        {"ROBB", "ROBBERY"},           {"ARMR", "ARMED ROBBERY"},          {"MVT", "MOTOR VEHICLE THEFT"},
        {"NARC", "POSSESSION OF CONTROLLED SUBSTANCE"}, {"DIST", "DISTRIBUTION OF CONTROLLED SUBSTANCE"},
        {"PARA", "POSSESSION OF DRUG PARAPHERNALIA"},   {"DUI", "DRIVING UNDER THE INFLUENCE"},
        {"WEAP", "WEAPONS VIOLATION"}, {"FRAU", "FRAUD"},                  {"FORG", "FORGERY"},
        {"VAND", "VANDALISM"},         {"ARSN", "ARSON"},                  {"HOMI", "HOMICIDE"},
        {"SEXA", "SEXUAL ASSAULT"},    {"DOMV", "DOMESTIC VIOLENCE"},      {"TRES", "TRESPASSING"},
        {"FOUN", "FOUND PROPERTY"},    {"SAFE", "SAFEKEEPING"},            {"DEAT", "UNATTENDED DEATH"},
        {"MISC", "MISCELLANEOUS INCIDENT"}};
    return codes;
}

const std::vector<CodeText>& personTypes()
{
    // Seeder.cpp uses the codes OW, SU, WI and FI for offense-report persons. It looks up OW and
    // SU to link an item's owner and the person it was seized from, so those codes must stay as
    // spelled.
    static const std::vector<CodeText> types{{"OW", "OWNER"},     {"SU", "SUSPECT"},         {"VI", "VICTIM"},
                                             {"WI", "WITNESS"},   {"RP", "REPORTING PARTY"}, {"AR", "ARRESTEE"},
                                             {"FI", "FINDER"},    {"OT", "OTHER"}};
    return types;
}

const QStringList& drugTypes()
{
    static const QStringList types{"MARIJUANA", "COCAINE", "CRACK COCAINE", "METHAMPHETAMINE", "HEROIN", "FENTANYL",
                                   "OXYCODONE", "PRESCRIPTION PILLS", "MDMA", "LSD", "PSILOCYBIN MUSHROOMS", "UNKNOWN SUBSTANCE"};
    return types;
}

const QStringList& drugMeasurements()
{
    static const QStringList measurements{"GRAMS", "KILOGRAMS", "OUNCES", "POUNDS", "PILLS", "DOSAGE UNITS", "MILLILITERS", "PLANTS"};
    return measurements;
}

const QStringList& analysisTypes()
{
    static const QStringList types{"LATENT PRINT EXAMINATION", "DNA ANALYSIS", "DRUG IDENTIFICATION", "FIREARMS EXAMINATION",
                                   "DIGITAL FORENSICS", "TRACE EVIDENCE", "DOCUMENT EXAMINATION"};
    return types;
}

const QStringList& analysisStatuses()
{
    static const QStringList statuses{"REQUESTED", "IN PROGRESS", "COMPLETED", "CANCELLED", "NOT REQUIRED"};
    return statuses;
}

const QStringList& units()
{
    static const QStringList names{"PATROL", "INVESTIGATIONS", "NARCOTICS", "PROPERTY AND EVIDENCE", "CRIME LAB", "TRAFFIC"};
    return names;
}

const QStringList& divisions()
{
    static const QStringList names{"FIELD OPERATIONS", "CRIMINAL INVESTIGATIONS", "SUPPORT SERVICES"};
    return names;
}

const QStringList& notes()
{
    // Free texts. Seeder.cpp attaches one to about a tenth of the items it makes and to three in
    // ten of its analysis tasks.
    static const QStringList texts{"ITEM PHOTOGRAPHED AT SCENE.",
                                   "OWNER NOTIFIED BY PHONE.",
                                   "HOLD FOR COURT. DO NOT RELEASE WITHOUT PROSECUTOR APPROVAL.",
                                   "PACKAGED IN SEALED EVIDENCE BAG.",
                                   "SERIAL NUMBER CHECKED - NO RECORD OF THEFT.",
                                   "REFRIGERATE.",
                                   "BIOHAZARD - HANDLE WITH GLOVES.",
                                   "RELEASE AUTHORIZED BY INVESTIGATOR."};
    return texts;
}

const std::vector<CustodyEventKind>& custodyEvents()
{
    // Fields: the name, whether the event puts the item into custody, and whether it disposes of
    // the item; no entry sets both flags. Seeder.cpp sorts events by these flags and also reads
    // their names. An event named RECEIVED is the intake. An out event's last word finds its
    // return: SENT TO LAB finds RETURNED FROM LAB, and CHECKED OUT TO OFFICER finds RETURNED BY
    // OFFICER. Words such as LAB, COURT, DESTROY or OWNER choose where the item goes.
    static const std::vector<CustodyEventKind> events{
        {"RECEIVED", true, false},          {"MOVED", true, false},
        {"RETURNED FROM LAB", true, false}, {"RETURNED FROM COURT", true, false},
        {"RETURNED BY OFFICER", true, false}, {"SENT TO LAB", false, false},
        {"SENT TO COURT", false, false},    {"CHECKED OUT TO OFFICER", false, false},
        {"RELEASED TO OWNER", false, true}, {"DESTROYED", false, true},
        {"AUCTIONED", false, true},         {"RETURNED TO FINDER", false, true}};
    return events;
}

} // namespace ek::tools::words
