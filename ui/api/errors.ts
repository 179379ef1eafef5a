/** The one error every failed command turns into: the host's kind and Korean message. */
export class PlatformError extends Error {
  /** "Io", "Db", "Crypto", "NotFound", "Validation", "Unauthorized", "Forbidden" or "Internal". */
  readonly code: string;
  /**
   * The code of the underlying failure where the host sends one beside its own
   * (the start-up error: "Db" for a damaged database, "Crypto" for a key that
   * does not fit, …).
   */
  readonly causeCode: string | null;

  constructor(code: string, message: string, causeCode: string | null = null) {
    super(message);
    this.code = code;
    this.causeCode = causeCode;
    this.name = 'PlatformError';
  }

  /**
   * Turns whatever a failed call gave into a PlatformError: the host's
   * {code, message} object keeps both (and its causeCode); a plain text or any other value
   * becomes "Internal" with its text.
   */
  static from(value: unknown): PlatformError {
    if (value instanceof PlatformError) return value;
    if (typeof value === 'object' && value !== null && 'code' in value && 'message' in value) {
      const v = value as { code: unknown; message: unknown; causeCode?: unknown };
      return new PlatformError(
        String(v.code),
        String(v.message),
        typeof v.causeCode === 'string' ? v.causeCode : null,
      );
    }
    if (value instanceof Error) return new PlatformError('Internal', value.message);
    return new PlatformError('Internal', String(value));
  }
}
