// The question before a move that breaks a request, a group or the head-count
// balance. "그래도 옮기기" applies the move and closes in one go.
import { ConfirmDialog } from '../../shell/ui';

interface MoveQuestionProps {
  name: string;
  banName: string;
  texts: readonly string[];
  onConfirm: () => void;
  onClose: () => void;
}

export function MoveQuestion({ name, banName, texts, onConfirm, onClose }: MoveQuestionProps) {
  return (
    <ConfirmDialog
      title="이대로 옮길까요?"
      warn
      confirmLabel="그래도 옮기기"
      message={
        <>
          <p>
            <strong>{name}</strong> 을(를) <strong>{banName}반</strong>으로 옮기면
          </p>
          <ul className="adj-issues">
            {texts.map((t, i) => (
              <li key={i}>{t}</li>
            ))}
          </ul>
        </>
      }
      // The move clears the question itself, in the same update.
      onConfirm={async () => onConfirm()}
      onClose={onClose}
    />
  );
}
