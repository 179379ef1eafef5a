/** Pretendard's whole variable font in the installed package. */
export const fullFontFile: string;
/** Every character the sign-in screens and the frame show, and printable ASCII. */
export function firstScreenText(): string;
/** CSS unicode-range text for a sorted list of code points. */
export function unicodeRange(codePoints: number[]): string;
/** The first screen's cut of the font (made once, then kept) and the unicode ranges of the faces. */
export function firstScreenFont(text?: string): { file: string; firstRange: string; restRange: string; fullRange: string };
