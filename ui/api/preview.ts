// The back end the page uses when it runs in an ordinary browser, outside the
// desktop window. Until the in-browser data set exists, every call is refused
// with a plain message, so the page shows why nothing loads instead of
// pretending to have data.
import { PlatformError } from './errors';
import type { CorvilexApi } from './contract';

export const previewUnavailableMessage = '브라우저 미리보기에서는 아직 데이터를 쓸 수 없습니다 — 데스크톱 프로그램에서 여세요';

export function createPreviewApi(): CorvilexApi {
  return new Proxy({} as CorvilexApi, {
    get: (_target, prop) =>
      typeof prop === 'string' ? () => Promise.reject(new PlatformError('Internal', previewUnavailableMessage)) : undefined,
  });
}
