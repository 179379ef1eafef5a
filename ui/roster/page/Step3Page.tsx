// Step 3: the non-overlap groups — students who must not share a class.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { isAutoGroup } from '../../api/groupKinds';
import { useCreateGroup, useDeleteGroup, useUpdateGroup } from '../../api/mutations';
import { useBanConfigs, useGroups, useStudents } from '../../api/queries';
import type { BanGroup, Student } from '../../api/types';
import { parseCaseConfig } from '../../engine/config';
import { GuideCard, GuideCards, GuideFlow, GuideKey, GuideModal, GuideNote, GuideSection, StepRef } from '../../shell/guide';
import { parkDraft, takeParkedDraft } from '../../shell/guard';
import { UnsavedChangesDialog, usePageGuard } from '../../shell/pageGuard';
import { useSession } from '../../shell/session';
import { Chip, ConfirmDialog, GuideButton, useToast } from '../../shell/ui';
import {
  groupChips,
  groupDraftKey,
  groupGuardMessage,
  groupRecord,
  groupSaveRefusal,
  groupSaveToasts,
  initialForm,
  isFormDirty,
  memberText,
  type GroupDraft,
  type GroupForm,
} from '../groupPage';
import { RelationPicker } from './RelationPicker';
import './upload.css';

type View = { kind: 'list' } | { kind: 'register'; draft: GroupDraft | null } | { kind: 'modify'; group: BanGroup; draft: GroupDraft | null };

export function Step3Page() {
  const { scope, settings, user } = useSession();
  const toast = useToast();
  const groupsQuery = useGroups();
  const students = useStudents().data ?? [];
  const configs = useBanConfigs().data ?? [];
  const [view, setView] = useState<View>({ kind: 'list' });
  const [guideOpen, setGuideOpen] = useState(false);
  const restored = useRef(false);
  const draftKey = groupDraftKey(scope.schoolYear, scope.grade, user?.username);
  const entryA = configs.find((c) => c.caseCode === 'A');
  const classCount = entryA ? parseCaseConfig(entryA.configJson, 'A').classCount : null;
  const groups = groupsQuery.data;

  // A draft parked by the idle lock reopens its editor once the groups are known.
  useEffect(() => {
    if (restored.current || groups === undefined) return;
    restored.current = true;
    const draft = takeParkedDraft<GroupDraft>(draftKey);
    if (!draft) return;
    const group = draft.groupId !== null ? groups.find((g) => g.id === draft.groupId) : undefined;
    setView(group ? { kind: 'modify', group, draft } : { kind: 'register', draft });
    toast.info('저장하지 않고 잠겼던 비중복 그룹 편집을 되살렸습니다 — [저장] 을 눌러야 남습니다');
  }, [groups, draftKey, toast]);

  const title = `🧑🏫 ${settings?.schoolName.trim() || '학교'} ${scope.schoolYear}년도 ${scope.grade}학년 반배정 대상`;

  if (view.kind !== 'list') {
    return (
      <GroupEditor
        key={view.kind === 'modify' ? `m${view.group.id}` : 'r'}
        title={title}
        group={view.kind === 'modify' ? view.group : null}
        draft={view.draft}
        draftKey={draftKey}
        students={students}
        onList={() => setView({ kind: 'list' })}
        onSaved={(g) => setView({ kind: 'modify', group: g, draft: null })}
      />
    );
  }

  return (
    <GroupList
      title={title}
      groups={groups ?? []}
      loading={groupsQuery.isLoading}
      students={students}
      classCount={classCount}
      onReload={() => void groupsQuery.refetch()}
      onRegister={() => setView({ kind: 'register', draft: null })}
      onModify={(group) => setView({ kind: 'modify', group, draft: null })}
      onGuide={() => setGuideOpen(true)}
      guide={guideOpen && <Step3Guide onClose={() => setGuideOpen(false)} />}
    />
  );
}

function GroupList({
  title,
  groups,
  loading,
  students,
  classCount,
  onReload,
  onRegister,
  onModify,
  onGuide,
  guide,
}: {
  title: string;
  groups: readonly BanGroup[];
  loading: boolean;
  students: readonly Student[];
  classCount: number | null;
  onReload: () => void;
  onRegister: () => void;
  onModify: (g: BanGroup) => void;
  onGuide: () => void;
  guide: ReactNode;
}) {
  return (
    <div className="screen step3">
      <div className="action-bar">
        <button type="button" className="btn-secondary" id="groups-reload" onClick={onReload}>
          🔍 조회
        </button>
        <button type="button" className="btn-primary" id="groups-register" onClick={onRegister}>
          ＋ 등록
        </button>
        <GuideButton onClick={onGuide} />
      </div>
      <h2 className="title-line">{title}</h2>
      <div className="table-wrap">
        <table className="table" id="groups-table">
          <thead>
            <tr>
              <th>관리</th>
              <th>그룹ID</th>
              <th>설명</th>
              <th>인원</th>
              <th>대상 학생</th>
            </tr>
          </thead>
          <tbody>
            {!loading && groups.length === 0 && (
              <tr>
                <td colSpan={5} className="empty">
                  <b>선택 사항입니다 — 그룹이 없으면 건너뛰고 4단계 반배정 실행으로 가도 됩니다.</b>
                  <br />
                  같은 반에 몰리면 안 되는 학생 묶음(예: 서로 다툼이 잦은 무리)이 있을 때만 [＋ 등록] 으로 만드세요.
                  (다문화·특수교육·교육복지·교직원자녀와 영어반·베트남어반 레벨은 2명 이상이면 자동 등록)
                </td>
              </tr>
            )}
            {groups.map((g) => (
              <tr key={g.id} data-group={g.groupCode}>
                <td>
                  <button type="button" className="btn-small" onClick={() => onModify(g)}>
                    ✎ 수정
                  </button>
                </td>
                <td>
                  <b>{g.groupCode}</b>
                </td>
                <td>{g.description ?? ''}</td>
                <td className="group-count">
                  {g.memberIds.length}
                  {groupChips(g.memberIds.length, classCount).map((c) => (
                    <span key={c.text} title={c.title}>
                      {' '}
                      <Chip tone="warn">{c.text}</Chip>
                    </span>
                  ))}
                </td>
                <td className="group-members">{memberText(g.memberIds, students)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {guide}
    </div>
  );
}

function GroupEditor({
  title,
  group,
  draft,
  draftKey,
  students,
  onList,
  onSaved,
}: {
  title: string;
  group: BanGroup | null;
  draft: GroupDraft | null;
  draftKey: string;
  students: readonly Student[];
  onList: () => void;
  onSaved: (g: BanGroup) => void;
}) {
  const toast = useToast();
  const create = useCreateGroup();
  const update = useUpdateGroup();
  const remove = useDeleteGroup();
  const [form, setForm] = useState<GroupForm>(() => initialForm(group, draft));
  const [saving, setSaving] = useState(false);
  const [picking, setPicking] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const modify = group !== null;
  const dirty = isFormDirty(form, group);
  const auto = group !== null && isAutoGroup(group.groupCode);
  const members = useMemo(() => memberText(form.members, students), [form.members, students]);

  const save = async (leave: boolean): Promise<boolean> => {
    const record = groupRecord(form);
    const refusal = groupSaveRefusal(record, group);
    if (refusal) {
      toast.error(refusal);
      return false;
    }
    setSaving(true);
    try {
      const saved = group ? await update.mutateAsync({ id: group.id, group: record }) : await create.mutateAsync(record);
      const toasts = groupSaveToasts(modify, record.memberIds.length);
      if (toasts.info) toast.info(toasts.info);
      toast.ok(toasts.ok);
      if (leave) onList();
      else onSaved(saved);
      return true;
    } catch (e) {
      toast.error(e);
      return false;
    } finally {
      setSaving(false);
    }
  };

  usePageGuard(
    dirty && !saving,
    groupGuardMessage(group),
    () => save(true),
    () => parkDraft(draftKey, { groupId: group?.id ?? null, code: form.code, desc: form.desc, members: form.members } satisfies GroupDraft),
  );

  return (
    <div className="screen step3">
      <section className="card form-card" id="group-editor">
        <div className="card-head">
          {dirty && <Chip tone="warn">● 저장 안 됨</Chip>}
          <span className="grow" />
          <button
            type="button"
            className="btn-primary"
            id="group-save"
            disabled={saving || (modify && !dirty)}
            title={modify && !dirty ? '바뀐 내용이 없습니다' : undefined}
            onClick={() => void save(false)}
          >
            {modify ? '💾 저장' : '💾 등록'}
          </button>
          <button type="button" className="btn-secondary" id="group-list" onClick={() => (dirty ? setLeaving(true) : onList())}>
            ☰ List
          </button>
          {modify && (
            <button type="button" className="btn-danger" id="group-delete" onClick={() => setDeleting(true)}>
              🗑 삭제
            </button>
          )}
        </div>
        <h2 className="title-line">{title}</h2>
        {modify && <p className="muted">아래 표의 대상 학생 항목을 클릭하시면 대상학생을 수정할 수 있습니다.</p>}
        <table className="form-table">
          <tbody>
            <tr>
              <th>
                <label htmlFor="group-code">그룹ID</label>
              </th>
              <td>
                <input
                  id="group-code"
                  className="form-control"
                  value={form.code}
                  readOnly={auto}
                  title={auto ? '자동 그룹 이름은 바꿀 수 없습니다' : undefined}
                  onChange={(e) => setForm({ ...form, code: e.target.value })}
                />
              </td>
            </tr>
            <tr>
              <th>
                <label htmlFor="group-desc">설명</label>
              </th>
              <td>
                <input
                  id="group-desc"
                  className="form-control"
                  placeholder="분리 사유 (예: 운동부, 리더십)"
                  value={form.desc}
                  onChange={(e) => setForm({ ...form, desc: e.target.value })}
                />
              </td>
            </tr>
            <tr>
              <th>대상 학생</th>
              <td>
                <button type="button" className="group-members-cell" id="group-members" title="클릭하여 대상 학생 선택" onClick={() => setPicking(true)}>
                  {members !== '' ? members : '클릭하여 대상 학생을 선택하세요 (2명 이상)'}
                </button>
              </td>
            </tr>
          </tbody>
        </table>
      </section>
      {picking && (
        <RelationPicker
          kind="group"
          self={null}
          all={students}
          selected={form.members}
          onClose={() => setPicking(false)}
          onSave={(ids) => {
            setForm({ ...form, members: ids });
            setPicking(false);
          }}
        />
      )}
      {leaving && (
        <UnsavedChangesDialog
          message={groupGuardMessage(group)}
          saveLabel={modify ? '💾 저장하고 나가기' : '💾 등록하고 나가기'}
          saveDisabled={saving}
          onStay={() => setLeaving(false)}
          onLeave={() => {
            setLeaving(false);
            onList();
          }}
          onSave={() => {
            void save(true).then((ok) => ok && setLeaving(false));
          }}
        />
      )}
      {deleting && group && (
        <ConfirmDialog
          title="그룹 삭제"
          message={`그룹 "${group.groupCode}" 을(를) 삭제할까요?`}
          confirmLabel="삭제"
          danger
          onConfirm={async () => {
            await remove.mutateAsync(group.id);
            toast.ok('삭제했습니다');
            onList();
          }}
          onClose={() => setDeleting(false)}
        />
      )}
    </div>
  );
}

function Step3Guide({ onClose }: { onClose: () => void }) {
  return (
    <GuideModal
      step={3}
      title="비중복 학생그룹 등록"
      lead="같은 반에 몰리면 안 되는 학생들을 한 묶음으로 등록합니다 — 자동으로 여러 반에 흩어 놓습니다."
      onClose={onClose}
    >
      <GuideSection icon="🧩" title="그룹이 하는 일">
        <div className="gd-mini">
          <div className="gd-mini-box">
            <b>⚽ 운동부 그룹</b>
            <div>김하늘 · 이도윤 · 박서준</div>
          </div>
          <span className="gd-mini-arrow">자동 배정 ▶</span>
          {['가', '나', '다'].map((c, i) => (
            <div key={c} className="gd-mini-card">
              <b>{c}반</b>
              <div>{['김하늘', '이도윤', '박서준'][i]}</div>
            </div>
          ))}
        </div>
      </GuideSection>
      <GuideSection icon="🧭" title="등록 순서">
        <GuideFlow
          steps={[
            { icon: '', title: '', desc: <GuideKey tone="green">＋ 등록</GuideKey> },
            { icon: '', title: '그룹ID · 설명', desc: '설명엔 분리 사유 (예: 운동부)' },
            { icon: '', title: '대상 학생 고르기', desc: '2명 이상' },
            { icon: '', title: '', desc: <GuideKey tone="blue">저장</GuideKey> },
          ]}
        />
      </GuideSection>
      <GuideSection icon="🤖" title="알아서 만들어지는 그룹">
        <GuideCards cols={4}>
          <GuideCard icon="🌏" title="다문화" />
          <GuideCard icon="💛" title="특수교육" />
          <GuideCard icon="🤲" title="교육복지" />
          <GuideCard icon="🏫" title="교직원자녀" />
        </GuideCards>
        <p>
          <StepRef n={1} /> · <StepRef n={2} /> 에서 표시한 학생으로 자동 등록됩니다 (설명: "업로드 시 자동 생성"). 따로 만들 필요 없습니다.
        </p>
      </GuideSection>
      <GuideNote tone="tip">
        한 학생이 <b>여러 그룹</b>에 들어가도 됩니다. 그룹 인원이 반 수보다 많으면 한 반에 2명 이상이 되는 건 어쩔 수 없습니다.
      </GuideNote>
    </GuideModal>
  );
}
