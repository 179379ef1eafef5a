// The case picker of the result pages: the saved cases, or "A" alone when
// none is saved. The case being shown always stays among the options, so the
// select never shows another case than the page.
import type { CaseCode } from '../../api/records';
import { caseOptions } from '../verifyPage';

interface CaseSelectProps {
  value: CaseCode;
  onChange: (code: CaseCode) => void;
  /** The case codes of the saved cases. */
  available: readonly CaseCode[];
  id?: string;
}

export function CaseSelect({ value, onChange, available, id }: CaseSelectProps) {
  return (
    <select
      id={id}
      className="form-control form-control-sm case-select"
      value={value}
      onChange={(e) => onChange(e.target.value === 'B' ? 'B' : 'A')}
    >
      {caseOptions(value, available).map((c) => (
        <option key={c} value={c}>
          {c}
        </option>
      ))}
    </select>
  );
}
