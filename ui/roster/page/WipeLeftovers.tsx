// After a wipe: the backup archives and kept database copies on this PC that
// may still hold the deleted students, with the button that opens their folder.
import { openFolder } from '../../api/files';
import { useToast } from '../../shell/ui';
import { hasLeftovers, leftoverFolder, leftoverLines, leftoverTexts } from '../leftovers';
import type { WipeLeftovers } from './useGradeWipe';

/** True when the notice has something to say. */
export function showsLeftovers(left: WipeLeftovers | null): boolean {
  return left === 'unknown' || (left !== null && hasLeftovers(left));
}

export function WipeLeftoversNotice({ left }: { left: WipeLeftovers }) {
  const toast = useToast();
  if (left === 'unknown') {
    return (
      <div className="alert-warn wipe-leftovers" id="wipe-leftovers" role="alert">
        {leftoverTexts.unknown}
      </div>
    );
  }
  const folder = leftoverFolder(left);
  const show = async () => {
    try {
      await openFolder(folder);
    } catch (err) {
      toast.error(err);
    }
  };
  return (
    <div className="alert-warn wipe-leftovers" id="wipe-leftovers" role="alert">
      <b>{leftoverTexts.title}</b>
      <p>{leftoverTexts.lead}</p>
      <ul className="warn-list">
        {leftoverLines(left).map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ul>
      {folder && (
        <button type="button" className="btn-secondary" id="btn-wipe-leftovers-folder" onClick={() => void show()}>
          {leftoverTexts.openFolder}
        </button>
      )}
    </div>
  );
}
