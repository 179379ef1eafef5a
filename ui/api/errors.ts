/** The one error every failed command turns into: the host's kind and Korean message. */
export class PlatformError extends Error {
  /** "Io", "Db", "Crypto", "NotFound", "Validation", "Unauthorized", "Forbidden" or "Internal". */
  readonly code: string;

  constructor(code: string, message: string) {
    super(message);
    this.code = code;
    this.name = 'PlatformError';
  }

  /**
   * Turns whatever a failed call gave into a PlatformError: the host's
   * {code, message} object keeps both; a plain text or any other value
   * becomes "Internal" with its text.
   */
  static from(value: unknown): PlatformError {
    if (value instanceof PlatformError) return value;
    if (typeof value === 'object' && value !== null && 'code' in value && 'message' in value) {
      const v = value as { code: unknown; message: unknown };
      return new PlatformError(String(v.code), String(v.message));
    }
    if (value instanceof Error) return new PlatformError('Internal', value.message);
    return new PlatformError('Internal', String(value));
  }
}
