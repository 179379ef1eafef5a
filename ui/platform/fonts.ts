// The interface font, Pretendard. The build ships the whole variable font
// (2 MB) and a small cut of it holding every character of the sign-in screens
// and the frame, with the same glyphs, metrics and kerning. The first screen
// is set in the cut, which the entry document preloads; characters the cut
// lacks come from the whole font as they are needed. Once the page has
// painted, the whole font is loaded in the background and takes over every
// character, so that no line mixes the two files (kerning does not cross
// font files) and the cut's work is done.
import { fonts } from 'virtual:corvilex-fonts';

export const interfaceFontFamily = 'Pretendard Variable';

/** How long after the cut has come in the whole font is loaded (the first screen paints meanwhile). */
const WHOLE_FONT_DELAY_MS = 1000;

const face = (url: string, unicodeRange?: string) =>
  new FontFace(interfaceFontFamily, `url("${url}")`, {
    weight: '45 920',
    style: 'normal',
    display: 'swap',
    ...(unicodeRange ? { unicodeRange } : {}),
  });

export function installInterfaceFont(set: FontFaceSet = document.fonts): void {
  const { first } = fonts;
  if (!first) {
    set.add(face(fonts.fullUrl));
    return;
  }
  const cut = face(first.url, first.range);
  const rest = face(fonts.fullUrl, first.restRange);
  set.add(cut);
  set.add(rest);
  const takeOver = () => {
    const whole = face(fonts.fullUrl, first.fullRange);
    whole.load().then(
      () => {
        // In one task, so no frame is laid out between the two.
        set.add(whole);
        set.delete(cut);
        set.delete(rest);
      },
      () => undefined,
    );
  };
  const later = () => setTimeout(takeOver, WHOLE_FONT_DELAY_MS);
  cut.load().then(later, later);
}
