import { useState } from 'react';
import { recentErrors } from '../shell/errors';
import { useSession } from '../shell/session';
import { Modal, useToast } from '../shell/ui';
import { osName, supportContact, supportInfoText } from './support';

export function SupportInfoDialog({ onClose }: { onClose: () => void }) {
  const { info, settings, scope } = useSession();
  const toast = useToast();
  const [text] = useState(() =>
    supportInfoText({
      version: info?.appVersion ?? '?',
      runtime: info?.runtime ?? '?',
      os: typeof navigator === 'undefined' || !navigator.userAgent ? '' : osName(navigator.userAgent),
      school: settings?.schoolName ?? '',
      schoolYear: scope.schoolYear,
      grade: scope.grade,
      errors: recentErrors(),
    }),
  );
  const rows = Math.min(18, text.split('\n').length + 1);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      toast.error('복사하지 못했습니다 — 글자를 직접 드래그해 복사하세요');
      return;
    }
    toast.ok('문의용 정보를 복사했습니다 — 카톡이나 메일에 붙여 넣으세요');
    onClose();
  };

  return (
    <Modal
      title="📋 문의용 정보"
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn-secondary" onClick={onClose}>
            닫기
          </button>
          <button type="button" className="btn-primary" id="btn-support-copy" onClick={() => void copy()}>
            복사
          </button>
        </>
      }
    >
      <p>
        아래 내용을 복사해 <b>카톡({supportContact.phone})</b>이나 <b>메일({supportContact.mail})</b>에 붙여 넣어 주세요.
      </p>
      <textarea className="support-text" aria-label="문의용 정보" readOnly rows={rows} value={text} />
      <p className="muted">
        ⚠ 오류 문구에 <b>학생 이름</b>이 있으면 지우고 보내 주세요. 이 정보는 복사할 때만 쓰이고 어디로도 전송되지
        않습니다.
      </p>
    </Modal>
  );
}
