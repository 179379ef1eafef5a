// Values fixed when the interface is built (see ../../buildSettings.mjs): the
// version text, the default administrator's first password as a salted hash
// (never the password itself), the context label of support reset codes and
// the signature a reset code must carry in the preview.

export interface PreviewBuildSettings {
  versionText: string;
  initialAdminPasswordHash: string;
  resetCodeLabel: string;
  previewResetSignature: string;
}

declare const __CORVILEX_PREVIEW_BUILD__: PreviewBuildSettings | undefined;

export function previewBuildSettings(): PreviewBuildSettings {
  if (typeof __CORVILEX_PREVIEW_BUILD__ === 'undefined') {
    throw new Error('미리보기 빌드 설정이 없습니다 — vite.config.ts 로 빌드하세요');
  }
  return __CORVILEX_PREVIEW_BUILD__;
}
