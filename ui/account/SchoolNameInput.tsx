import { useEffect, useRef, useState } from 'react';
import { useUpdateSettings } from '../api/mutations';
import { emptySettingsPatch } from '../api/records';
import { useSession } from '../shell/session';
import { useToast } from '../shell/ui';

/** The sidebar's school-name field: saved when left changed, Escape puts the stored name back. */
export function SchoolNameInput() {
  const { settings, isAdmin } = useSession();
  const toast = useToast();
  const updateSettings = useUpdateSettings();
  const stored = settings?.schoolName ?? '';
  const [text, setText] = useState(stored);
  const skipSave = useRef(false);

  useEffect(() => setText(stored), [stored]);

  const save = async () => {
    if (skipSave.current) {
      skipSave.current = false;
      return;
    }
    const next = text.trim();
    if (next === stored.trim()) return;
    try {
      await updateSettings.mutateAsync({ ...emptySettingsPatch, schoolName: next });
      if (next !== '') toast.ok('학교명을 저장했습니다');
    } catch (err) {
      toast.error(err);
      setText(stored);
    }
  };

  return (
    <label className="school-name">
      <span aria-hidden="true">🏫</span>
      <span className="sr-only">학교명</span>
      <input
        id="scope-school"
        placeholder="예: 코르빌렉스초등학교"
        maxLength={40}
        autoComplete="off"
        disabled={!isAdmin}
        aria-invalid={stored.trim() === '' ? true : undefined}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => void save()}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            e.currentTarget.blur();
          } else if (e.key === 'Escape') {
            setText(stored);
            skipSave.current = true;
            e.currentTarget.blur();
          }
        }}
      />
    </label>
  );
}
