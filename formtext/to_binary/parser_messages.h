/*
 * Fixed texts for the errors of the text notation. The scanner passes one to FailAt() with the
 * byte to report, and Fail() throws it with that line and column, so no text here names a place.
 */
#pragma once

// What the scanner and the parser of the text notation expected where they
// stopped: the messages of EParserError, which names the line and column.

namespace vellox::formtext {

inline constexpr const char kExpectedObject[] =
    "expected 'object', 'inherited' or 'inline'";
inline constexpr const char kExpectedObjectName[] =
    "expected an object name or a class name";
inline constexpr const char kExpectedClassName[] =
    "expected a class name after ':'";
inline constexpr const char kExpectedCloseBracket[] = "expected ']'";
inline constexpr const char kExpectedPosition[] =
    "expected a child position within 32 bits";
inline constexpr const char kExpectedItemIndex[] =
    "expected an item index within 32 bits";
inline constexpr const char kResourceNameTooLong[] =
    "expected a root class name of at most 76 bytes";
inline constexpr const char kNameTooLong[] =
    "expected a name of at most 255 bytes";
inline constexpr const char kExpectedProperty[] =
    "expected a property, an object or 'end'";
inline constexpr const char kExpectedChild[] =
    "expected an object or 'end' (properties come before child objects)";
inline constexpr const char kExpectedItemProperty[] =
    "expected a property or 'end'";
inline constexpr const char kExpectedEquals[] =
    "expected '=' after the property name";
inline constexpr const char kMissingEnd[] =
    "expected 'end' before the end of the text";
// ScanNameRest() reports the byte after the dot: in "a..b" that is the second dot.
inline constexpr const char kExpectedNameAfterDot[] =
    "expected a name after '.'";
inline constexpr const char kExpectedTextEnd[] =
    "expected the end of the text after the root object's 'end'";
inline constexpr const char kExpectedValue[] = "expected a value";
inline constexpr const char kExpectedListValue[] = "expected a value or ')'";
// A list ends at its first zero byte, which is also how Null is stored: a
// Null in a list would end it there and make the rest of the form other
// records.
inline constexpr const char kNullInList[] = "a list cannot hold Null";
inline constexpr const char kExpectedItem[] = "expected 'item' or '>'";
inline constexpr const char kExpectedSetMember[] = "expected a set member";
inline constexpr const char kExpectedSetSeparator[] =
    "expected ',' or ']' after a set member";
inline constexpr const char kExpectedHexPair[] =
    "expected two hexadecimal digits or '}'";
// Reported at the opening quote, not at the line end where ScanRun() gave up. Control bytes other
// than CR and LF belong to the string.
inline constexpr const char kUnterminatedString[] =
    "expected a quote to end the string on its line";
inline constexpr const char kExpectedCharCode[] =
    "expected a character code after '#'";
// Reported at the '#'. The limit is on the value, not on the digits written: #0065535 passes by
// way of ScanCodeSlowly(), while #65536 and #$10000 fail.
inline constexpr const char kCharCodeTooLarge[] =
    "expected a character code of at most 65535";
inline constexpr const char kExpectedStringAfterPlus[] =
    "expected a string to continue after '+'";
inline constexpr const char kInvalidUtf8[] =
    "expected UTF-8 after a UTF-8 byte-order mark";
// Raised after a sign, after '.' and after an exponent's 'E' with its optional sign, as in "1." or
// "1E+".
inline constexpr const char kExpectedDigit[] = "expected a digit";
// Raised when a name character or '.' clings to a finished number, as at the second dot of 1.2.3,
// or when '.' follows a signed name such as -INF.
inline constexpr const char kExpectedNumberEnd[] =
    "expected the end of the number";
// ScanNumber() does not raise this: 9223372036854775808 without a minus becomes a kNumber token,
// with one a kInteger.
inline constexpr const char kIntegerOutOfRange[] =
    "expected an integer within 64 bits";
inline constexpr const char kExtendedOutOfRange[] =
    "expected a number within the range of an extended value";
inline constexpr const char kSingleOutOfRange[] =
    "expected a number within the range of a single value";
inline constexpr const char kDoubleOutOfRange[] =
    "expected a number within the range of a date value";
inline constexpr const char kCurrencyOutOfRange[] =
    "expected a currency value within 64 bits";
// OnConflictMarker() asks for three or more of the same '<', '|', '=' or '>' at the line's start,
// then a space, a line end or the text's end.
inline constexpr const char kUnresolvedConflictMarker[] =
    "unresolved conflict marker";
inline constexpr const char kTooLong[] = "expected a value of less than 2 GB";

}  // namespace vellox::formtext
