// The dialogs of the compose tab: shrinking the class, pasting names and the
// whole class's comments with their checks.
import { utf8ByteCount } from '../checks';
import { ConfirmDialog, Modal } from '../../shell/ui';
import type { ClassView } from './state';
import { IssueList } from './widgets';

export function ShrinkClassDialog({ to, onConfirm, onClose }: { to: number; onConfirm: () => void; onClose: () => void }) {
  return (
    <ConfirmDialog
      title="인원 줄이기"
      message={`${to + 1}번부터의 학생에게 쓴 내용이 지워집니다. 줄일까요?`}
      confirmLabel="줄이기"
      danger
      onConfirm={async () => onConfirm()}
      onClose={onClose}
    />
  );
}

export function NamesDialog({
  text,
  onText,
  onApply,
  onClose,
}: {
  text: string;
  onText: (text: string) => void;
  onApply: () => void;
  onClose: () => void;
}) {
  return (
    <Modal
      title="이름 넣기"
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소
          </button>
          <button type="button" id="notes-names-apply" className="btn-primary" disabled={text.trim() === ''} onClick={onApply}>
            넣기
          </button>
        </>
      }
    >
      <p>
        한 줄에 한 명씩 붙여 넣으세요. 엑셀 명렬표에서 <b>번호·이름</b> 두 칸을 복사해 붙여도 됩니다. 이름은 다른 학생 이름이 문장에
        들어갔는지 점검하는 데만 쓰고 저장하지 않습니다.
      </p>
      <textarea id="notes-names" rows={10} value={text} placeholder={'1\t김하늘\n2\t이도윤\n…'} onChange={(e) => onText(e.target.value)} />
    </Modal>
  );
}

export function ClassDialog({
  cls,
  limit,
  onCopyAll,
  onExport,
  onPick,
  onClose,
}: {
  cls: ClassView;
  limit: number | null;
  onCopyAll: () => void;
  onExport: () => void;
  onPick: (i: number) => void;
  onClose: () => void;
}) {
  return (
    <Modal title="반 전체" wide onClose={onClose}>
      <div className="notes-class-head">
        <span id="notes-class-summary">
          작성 {cls.written} / {cls.views.length}명 · 오류 있는 학생 {cls.withErrors}명 · 비슷한 문장 {cls.repeated}명
        </span>
        <button type="button" id="notes-copy-all" className="btn-secondary" disabled={cls.written === 0} onClick={onCopyAll}>
          📋 반 전체 복사 (엑셀 붙여넣기용)
        </button>
        <button type="button" className="btn-primary" disabled={cls.written === 0} onClick={onExport}>
          📥 전체 다운로드
        </button>
      </div>
      {cls.written === 0 ? (
        <p className="muted">아직 쓴 문장이 없습니다.</p>
      ) : (
        <table className="data-table notes-class-table">
          <thead>
            <tr>
              <th>번호</th>
              <th>이름</th>
              <th>문장</th>
              <th>바이트</th>
              <th>점검</th>
            </tr>
          </thead>
          <tbody>
            {cls.views.map((v, i) => {
              if (v.final.trim() === '') return null;
              const bytes = utf8ByteCount(v.final);
              return (
                <tr key={i} className="clickable" onClick={() => onPick(i)}>
                  <td>{v.student.no}</td>
                  <td>{v.student.name}</td>
                  <td className="txt">{v.final}</td>
                  <td className={limit !== null && bytes > limit ? 'over' : undefined}>{bytes.toLocaleString('ko-KR')}</td>
                  <td>
                    <IssueList issues={cls.issues[i].filter((x) => x.level !== 'info')} compact />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </Modal>
  );
}
