#pragma once
// Switches for tests that compare the text output's paths; the product never sets them.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/WinGdi.h"

// Text that needs no shaping (one glyph of the face per character, no neighbours it joins or
// substitutes) is drawn glyph by glyph; other text is shaped by its fonts and shown in visual
// order. With `on`, every text is shaped, so the two can be compared.
void SetShapeAllText(bool on);

// Texts are shaped in parts where nothing is shaped or ordered across a part's edge, and the parts
// kept. With `on`, every text is shaped whole (an emoji's picture aside), so the two can be compared.
void SetShapeWholeLines(bool on);

// A part of Arabic letters takes its glyphs from one ask of its line's runs where each glyph is the
// one its letter took in that joining form in the parts asked cluster by cluster. With `on`, each
// cluster is asked, so the two can be compared.
void SetAskJoiningLettersOneByOne(bool on);

// A clipped box shows only part of a long text, and only that part is laid out. With `on`, every
// text is laid out whole, so the two can be compared.
void SetShapeLongTextsWhole(bool on);

// The cuts of a short line found last in a text call are answered again when the call asks them
// again (a cell's line is cut to find how far its box shows it, and again to shape it). With
// `on` false, they are found again, so the two can be compared.
void SetAskCutsAgain(bool on);

// A part of emoji pictures and the spaces or dots beside them is put together from each picture and
// the parts between them. With `on`, Qt lays it out as any other part, so the two can be compared.
void SetLayOutPicturesBesideSpaces(bool on);

// A part holding Hebrew letters (among numbers and signs), each of its characters its own glyph,
// is put together glyph by glyph in the order the bidirectional algorithm gives its characters.
// With `on`, Qt lays it out as any other part, so the two can be compared.
void SetLayOutHebrewParts(bool on);
// How many parts holding characters of the Hebrew block the line layout has put together glyph by
// glyph so far (`inOrder`), or left to Qt's layout.
std::size_t TextHebrewParts(bool inOrder);
// The characters of the parts put together glyph by glyph in visual order so far.
std::size_t TextHebrewCharacters();
// A part of Arabic letters and spaces read right to left, in a face proved to give each letter one
// glyph and advance per joining form, is put together from them. With `on`, Qt lays it out as any
// other part, so the two can be compared.
void SetLayOutArabicParts(bool on);
// How many such parts have been put together so far.
std::size_t TextArabicPartsInForms();
// A font is proved to give its Arabic letters one glyph and advance per joining form only once it
// has laid out enough such parts to repay the proof's cost. With `on`, at the first, so that a test
// of few parts puts them together.
void SetProveArabicFormsAtOnce(bool on);
// How many fonts have been proved so, or refused, so far.
std::size_t TextArabicFormsProved();
// A part that needs no shaping (a word beside emoji pictures) is its glyphs side by side at their
// advances. With `on`, Qt lays it out as any other part, so the two can be compared.
void SetLayOutPlainParts(bool on);
// So is a part of such letters with combining accents, each letter with its accents the glyphs it
// takes alone, where Qt was seen to lay it out so. With `on`, Qt lays it out, so the two can be compared.
void SetLayOutAccentedParts(bool on);

// A colour glyph is probed (the columns it touches, its picture) through a face of its own, let go
// after, so that Qt does not keep the glyph beside the kept picture. With `on`, through the face
// Qt shares, as a plain drawing does, so the two can be compared.
void SetProbeColourGlyphsThroughSharedFaces(bool on);

// A cluster of several characters in its cells (ETO_CELLS) on the screen is drawn as its kept
// glyphs. With `on`, as text that Qt shapes at each output, so the two can be compared.
void SetDrawCellClustersAsText(bool on);

// A cluster that its cell (ETO_CELLS) clips on the screen is drawn on a copy of the pixels about
// the cell, copied back inside it. With `on`, through a clip of the painter to the cell, so the
// two can be compared.
void SetClipCellsThroughPainter(bool on);

// A glyph batch draws a text's glyphs face by face, finding the columns each glyph touches to keep
// the faces' order where glyphs meet; a text of one face needs none of them. With `on`, every
// glyph's columns are found, so the two can be compared.
void SetFindGlyphColumnsAlways(bool on);

// A cluster in its cells (ETO_CELLS) on the screen whose glyphs' boxes lie inside its cells is
// drawn unclipped without drawing each new glyph once more to find the columns it touches. With
// `on`, the columns of every glyph are found by drawing it, so the two can be compared.
void SetProbeCellInkAlways(bool on);

// What probing the colour glyph of `c` in the DC's font finds afresh: the columns it touches, whether
// its picture was made, the picture's origin, width and height, and its pixels row by row; empty
// when `c` is not drawn in colour. Its picture is found afresh only after ForgetTextCaches.
std::vector<int> ColourGlyphProbed(HDC dc, char32_t c);

// Each installed face in each style, each face Qt's layout hands out for `texts` in DejaVu Sans, and
// no face at all: its family and style (empty without a file), whether it holds a character map,
// and whether the text output finds a font file in it.
struct TFaceFile {
  std::string Name;
  bool CharacterMap = false;
  bool FontFile = false;
};
std::vector<TFaceFile> TextFaceFiles(const std::vector<std::string>& texts);

// Whether what the line layout of the DC's font hands out within one text call holds until the next
// one begins: each of `texts` shaped in turn (short texts of several parts and rows of pictures are
// put together in places reused from call to call) and each of `alphabets` proved to keep its
// characters' own advances in turn, all of them read again after the last one, in the same call.
bool TextAnswersHoldThroughCall(HDC dc, const std::vector<std::u32string>& texts,
                                const std::vector<std::u32string>& alphabets);

// Whether the advances of `text` that a wrapped paragraph's rows are measured by (the paragraph
// shaped but not kept) are the ones its shaping in the DC's font gives, read right to left or not.
// True where the font is not shaped (box glyphs).
bool TextAdvancesAsShaped(HDC dc, const std::u32string& text, bool rtl);

// How many characters the text stack has laid out so far (shaping's cost).
std::size_t TextLaidOutCharacters();

// How many layouts the text stack has made so far to find which face Qt draws a character in
// (alone, or beside a letter): each decodes a colour glyph's picture again.
std::size_t TextFaceLayouts();

// How many layouts the text stack has made so far to prove that characters, alone or side by side,
// draw glyph by glyph.
std::size_t TextPlainLayouts();

// How many characters of shaped texts the text stack has put in place from their parts so far (each
// text put together, kept or not, puts all its characters).
std::size_t TextPlacedCharacters();

// How many long centred lines the text output has placed by the sum of their characters' own
// advances so far (`summed`), or found not to sum up so (an alphabet whose advances the font does
// not keep in every neighbourhood: kerning, a ligature, a contextual form), placed from their parts.
std::size_t TextCentredBySums(bool summed);

// How many long centred lines the text output has cut to a middle placed by the sum of their parts'
// widths so far (lines whose advances do not sum up), not by their parts' runs put in order.
std::size_t TextCentredByParts();

// A stretch of a long line laid out alone is shaped as in the line only where none of Qt's items
// ends inside it; where every run of one level it reaches is shorter than an item, it is known so
// without finding the line's items. With `on`, they are found, so the two can be compared.
void SetFindLineItemsAlways(bool on);
// How many stretches were known so so far.
std::size_t TextStretchesInShortLevelRuns();

// How many long centred lines the text output has placed by the sum of their units' advances so far
// (`summed`: syllables, pictures, each laid out once per font), or found not to sum up so.
std::size_t TextCentredByUnits(bool summed);
// How many units the walks of such lines have summed so far, or (`quickly`) found by one look-up
// of the unit and one of its meeting with the one before (a letter's of a character or two, met
// before).
std::size_t TextUnitsSummed(bool quickly);

// Where the units of `text` end one after another (each syllable as its font shapes it), as the
// units' walk of a long centred line finds them in the DC's font; empty where it has no such font.
std::vector<std::size_t> TextUnitEnds(HDC dc, const std::u32string& text);
// How many lines an item long such walks have laid out so far to learn how characters that start one
// of Qt's items are shaped there (each once per font, script and characters, then kept).
std::size_t TextItemStartsLaidOut();
// How many lines such walks have laid out so far to count the syllables of units, which the dotted
// circles of marks on a space ask of the units after them.
std::size_t TextSyllableCountsLaidOut();
// The characters of those lines.
std::size_t TextSyllableCountCharacters();
// Such walks prove the syllables of many units in one line (those holding dotted circles among them).
// With `on`, each is proved in a line of its own, but for a few characters without circles, which a
// line proves a dozen at a time, so the two can be compared.
void SetCountUnitsAlone(bool on);
// Such walks leave unproved the syllables of units where what they count at least and at most shows
// each circle after them kept (on by default); off, every unit past a circle kept is proved.
void SetBoundCircleCounts(bool on);
// Such walks prove new meetings of two units several in a line, read at the units' edges alone. With
// `on`, each unit's pieces are read there, so the two can be compared.
void SetProveMeetingsByPieces(bool on);
// How many meetings of two units a font's tables keep (0: the default, 65,536), for the tables made
// after it (ForgetTextCaches): a small count pushes meetings out and numbers their glyphs again, and
// while one is set, every meeting asked is looked for among those kept (no slot answers first).
void SetUnitMeetingsKept(std::size_t most);
// Whether the DC's font shapes nothing across the spaces of each of `pairs` (a syllable, spaces and,
// from `second` on, a syllable of the same script), as the line cutter asks, one after another: 1
// so, 0 not; empty where it has no such font.
std::vector<int> TextSpacesUnmoved(HDC dc, const std::vector<std::pair<std::u32string, std::size_t>>& pairs);
// Such pairs are kept once proved; with `on` false, each ask is proved again, so the two can be
// compared.
void SetKeepSpacedPairs(bool on);
// How many layouts those proofs have made so far.
std::size_t TextSpacedPairLayouts();
// The line cutter proves a line's new pairs in one layout of the line (LayoutProofs::
// SpacesUnmovedInLine); with `on` false, each in a layout of its own, so the two can be compared.
void SetProveSpacedPairsInLines(bool on);
// How many such lines have been laid out so far.
std::size_t TextSpacedPairLines();
// What such a walk counts for each of `units` in the DC's font, proved as it proves a stretch's (those
// common to scripts after `letter`): "" where it is not proved.
std::vector<std::string> TextSyllableCounts(HDC dc, const std::vector<std::u32string>& units,
                                            const std::u32string& letter);
// The advance, in 64ths of a pixel, such a walk takes for `rest` where it starts one of Qt's items
// after `letter` in the DC's font: as kept, or (`fresh`) laid out again; -1 where it takes none.
long long TextItemStart(HDC dc, char32_t letter, const std::u32string& rest, bool fresh);

// How many long centred lines the text output has placed by the sums of their characters' own
// advances proved script by script, emoji pictures among them at theirs, so far (`summed`), or found
// not to sum up so (lines of words of several scripts, or with pictures, that the sums of one proof
// of their whole alphabet do not place).
std::size_t TextCentredByScripts(bool summed);

// How many characters the cuts of long texts' starts (wrapped rows measured from a paragraph's
// start) have walked so far.
std::size_t TextStartCutsWalked();

// How many characters the text output has listed the advances of one by one so far (text drawn
// glyph by glyph; a shaped text's come from its layout, counted above).
std::size_t TextAdvancesListed();

// How many characters DrawText has decoded of the texts it was given so far (of a long single line
// that an end ellipsis shortens in a clipped box, only a start).
std::size_t TextCharactersDecoded();

// How many characters Qt mirrors in a line read right to left; `outside` receives those that are
// not neutrals of the basic plane (the line's cuts look for brackets only among those).
std::size_t TextMirroredCharacters(std::vector<char32_t>& outside);

// How many characters take part in ordering across a line, as the shaper answers at once for the
// stretches that hold none; `wrong` receives those where that answer, or the answer to whether it
// is an explicit embedding, override or isolate, differs from their bidirectional class in Qt.
std::size_t TextOrderingCharacters(std::vector<char32_t>& wrong);

// How many characters the glyph runs asked of laid-out lines have walked so far (each ask walks
// its whole line): the cost of finding each cluster's glyphs.
std::size_t TextGlyphRunsWalked();

// What the text output keeps of all fonts (shaped clusters, texts and parts, glyph pictures, the
// fonts' own tables), in bytes as it counts them.
std::size_t TextCacheBytes();

// The bound on what the text output keeps of all fonts; 0 restores the product's.
void SetTextCacheBound(std::size_t bytes);
std::size_t TextCacheBound();

// Lets go of all the text output keeps, as if no text had been drawn yet.
void ForgetTextCaches();
