// The interface font's files, from the build (vite.config.ts).
declare module 'virtual:corvilex-fonts' {
  export const fonts: {
    /** Pretendard's whole variable font. */
    fullUrl: string;
    /** The first screen's cut of it, and the unicode ranges of the faces (none from the dev server). */
    first: { url: string; range: string; restRange: string; fullRange: string } | null;
  };
}
