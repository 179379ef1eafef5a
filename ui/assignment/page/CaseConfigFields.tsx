// The two cards of the case editor: the four choices every case needs and the
// collapsed fine tuning.
import { useState, type ReactNode } from 'react';
import { caseConfigLabels, fixedRuleCollides, type BanConfig } from '../../engine/config';
import { Chip, ConfirmDialog } from '../../shell/ui';
import {
  customNamesPlaceholder,
  customNamesProblem,
  fixedRankLine,
  fixedRankOptions,
  koreanNamesText,
  labelHead,
  numberingLine,
  rankWord,
  ruleLine,
  ruleOptions,
  type CustomNames,
  type HeadCounts,
} from '../caseEditor';
import type { Student } from '../../api/types';

type Patch = (patch: Partial<BanConfig>) => void;

const criterionHelp: Record<string, string> = {
  GRADE: '성적이 반마다 고르게 (가장 많이 씁니다)',
  NAME: '성적을 안 쓰는 학교 — 성명 순으로 섞어 배정',
  BIRTHDAY: '성적을 안 쓰는 학교 — 생년월일 순으로 섞어 배정',
  ADDRESS: '같은 주소(아파트 단지) 학생이 한 반에 몰리지 않게',
};

function CfgField({ no, title, help, children }: { no?: number; title: ReactNode; help?: ReactNode; children: ReactNode }) {
  return (
    <div className="cfg-field">
      <div className="cfg-field-title">
        {no !== undefined && <span className="cfg-no">{no}</span>}
        <b>{title}</b>
      </div>
      {help !== undefined && <div className="cfg-help">{help}</div>}
      <div className="cfg-input">{children}</div>
    </div>
  );
}

function OrderRadios({ name, value, onChange, label }: { name: string; value: string; onChange: (v: string) => void; label?: string }) {
  return (
    <div className="cfg-radios" role="radiogroup" aria-label={label}>
      {label && <span className="cfg-radios-label">{label}</span>}
      {Object.entries(caseConfigLabels.order).map(([key, text]) => (
        <label key={key} className="radio-inline">
          <input type="radio" name={name} value={key} checked={value === key} onChange={() => onChange(key)} /> {text}
        </label>
      ))}
    </div>
  );
}

export function RequiredCard({
  form,
  patch,
  counts,
  names,
  scoreMode,
}: {
  form: BanConfig;
  patch: Patch;
  counts: HeadCounts;
  names: CustomNames;
  scoreMode: string | null;
}) {
  const k = form.classCount;
  const problem = customNamesProblem(names, k);
  const criteria = Object.entries(caseConfigLabels.criterion).filter(([key]) => key !== 'ADDRESS' || form.criterion === 'ADDRESS');
  return (
    <section className="card cfg-card" aria-label="꼭 정할 것">
      <div className="card-head">
        <h2>꼭 정할 것</h2>
        <span className="muted small">이 넷만 정하면 실행할 수 있습니다.</span>
      </div>
      <CfgField
        no={1}
        title="새 학년을 몇 개 반으로 나눌까요?"
        help={counts.active > 0 ? `지금 명단 ${counts.active}명 → 한 반에 약 ${counts.perClass}명` : '명단을 올리면 반당 인원이 여기 표시됩니다'}
      >
        <span className="cfg-inline">
          <input
            id="cfg-class-count"
            className="num"
            type="number"
            min={1}
            max={30}
            value={Number.isFinite(k) ? k : ''}
            onChange={(e) => patch({ classCount: e.target.value === '' ? 0 : Number(e.target.value) })}
          />
          <span className="unit">개 반</span>
        </span>
      </CfgField>
      <CfgField no={2} title="무엇을 기준으로 고르게 나눌까요?" help={criterionHelp[form.criterion] ?? ''}>
        <select id="cfg-criterion" value={form.criterion} onChange={(e) => patch({ criterion: e.target.value })}>
          {criteria.map(([key, text]) => (
            <option key={key} value={key}>
              {text}
            </option>
          ))}
        </select>
        {scoreMode === '없음' && form.criterion === 'GRADE' && (
          <p className="cfg-field-err">⚠ 이 학년은 성적 없이 올렸습니다 — 성명이나 생년월일로 고르세요.</p>
        )}
      </CfgField>
      <CfgField no={3} title="새 반 이름을 어떻게 쓸까요?" help="결과보고서·통지표에 나오는 이름입니다">
        <select id="cfg-name-type" value={form.classNameType} onChange={(e) => patch({ classNameType: e.target.value })}>
          {Object.entries(caseConfigLabels.classNameType).map(([key, text]) => (
            <option key={key} value={key}>
              {text}
            </option>
          ))}
        </select>
        {form.classNameType === 'CUSTOM' && (
          <div className="cfg-sub">
            <div className="cfg-field-title">
              <b>반 이름 직접 입력</b>
            </div>
            <div className={names.valid ? 'cfg-help' : 'cfg-help cfg-field-err'}>
              쉼표로 구분해 <b>{k}개</b> — 지금 {names.names.length}개{names.valid ? ' ✓' : ''}
            </div>
            <input
              id="cfg-custom-names"
              type="text"
              className={names.valid ? 'cfg-names' : 'cfg-names invalid'}
              aria-invalid={!names.valid}
              placeholder={customNamesPlaceholder(k)}
              value={typeof form.customClassNames === 'string' ? form.customClassNames : ''}
              onChange={(e) => patch({ customClassNames: e.target.value })}
            />{' '}
            <button type="button" className="btn-link" onClick={() => patch({ customClassNames: koreanNamesText(k) })}>
              가,나,다… 채우기
            </button>
            {problem && (
              <p className="cfg-field-err" id="cfg-names-problem">
                {problem}
              </p>
            )}
          </div>
        )}
      </CfgField>
      <CfgField no={4} title="새 반에서 번호를 어떻게 매길까요?" help="결과보고서·통지표에 찍히는 번호 순서입니다">
        <select id="cfg-gender-distinct" value={form.genderDistinct ? 'Y' : 'N'} onChange={(e) => patch({ genderDistinct: e.target.value === 'Y' })}>
          <option value="N">남녀 구분 없이 한 번호로 (1, 2, 3…)</option>
          <option value="Y">남학생·여학생을 나눠서</option>
        </select>
        {form.genderDistinct ? (
          <>
            <OrderRadios name="cfg-male-order" label="남학생" value={form.maleOrder} onChange={(v) => patch({ maleOrder: v })} />
            <OrderRadios name="cfg-female-order" label="여학생" value={form.femaleOrder} onChange={(v) => patch({ femaleOrder: v })} />
            <select id="cfg-seq-type" value={form.seqType} onChange={(e) => patch({ seqType: e.target.value })}>
              <option value="M">남학생 번호를 먼저 (1번부터 남학생)</option>
              <option value="F">여학생 번호를 먼저 (1번부터 여학생)</option>
            </select>
          </>
        ) : (
          <OrderRadios name="cfg-all-order" value={form.allOrder} onChange={(v) => patch({ allOrder: v })} />
        )}
        <p className="cfg-line">{numberingLine(form)}</p>
      </CfgField>
    </section>
  );
}

export function AdvancedCard({
  form,
  patch,
  students,
}: {
  form: BanConfig;
  patch: Patch;
  students: readonly Student[] | undefined;
}) {
  const [open, setOpen] = useState(false);
  const [pendingRank, setPendingRank] = useState<number | null>(null);
  const word = rankWord(form.criterion);
  const rankOptions = fixedRankOptions(form.criterion, form.fixedRank);
  const pendingLabel = rankOptions.find((o) => o.value === pendingRank)?.label ?? '';
  const criterionLabel = (caseConfigLabels.criterion as Record<string, string>)[form.criterion] ?? form.criterion;

  const chooseRank = (value: number) => {
    if (value === 1) patch({ fixedRank: 1 });
    else setPendingRank(value);
  };

  return (
    <section className="card cfg-card" aria-label="세부 조정">
      <div className="card-head cfg-adv-head">
        <h2>세부 조정</h2>
        <span className="muted small">대부분 학교는 그대로 두면 됩니다 — 원본 코르빌렉스와 같은 기본값입니다.</span>
        <button type="button" className="btn-link push" id="cfg-advanced-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? '접기' : '펼치기'}
        </button>
      </div>
      {open && (
        <>
          <CfgField title={`상위 몇 ${word}까지 갈 반을 미리 못 박을까요?`}>
            <select id="cfg-fixed-rank" value={form.fixedRank} onChange={(e) => chooseRank(Number(e.target.value))}>
              {rankOptions.map((o) => (
                <option key={o.value} value={o.value}>
                  {o.label}
                </option>
              ))}
            </select>{' '}
            {form.fixedRank === 1 && <Chip tone="ok">권장</Chip>}
            <p className="cfg-line">{fixedRankLine(form, students)}</p>
            <p className="muted small">
              예전 반마다 성적(또는 정한 기준)이 가장 앞선 학생을 남·여 한 명씩 정해진 반으로 먼저 보내고, 나머지 학생은 컴퓨터가 요청·그룹·균등을
              맞추며 나눕니다. 많이 못 박을수록 컴퓨터가 고를 여지가 줄어듭니다.
            </p>
          </CfgField>
          <CfgField title="못 박은 학생을 남·여 각각 어느 반부터 시작할까요?">
            <div className="cfg-two">
              <label>
                <span className="cfg-radios-label">남학생</span>
                <select id="cfg-male-rule" value={form.maleRankRule} onChange={(e) => patch({ maleRankRule: Number(e.target.value) })}>
                  {ruleOptions(form, 'M').map((o) => (
                    <option key={o.value} value={o.value}>
                      {o.label}
                    </option>
                  ))}
                </select>
              </label>
              <label>
                <span className="cfg-radios-label">여학생</span>
                <select id="cfg-female-rule" value={form.femaleRankRule} onChange={(e) => patch({ femaleRankRule: Number(e.target.value) })}>
                  {ruleOptions(form, 'F').map((o) => (
                    <option key={o.value} value={o.value}>
                      {o.label}
                    </option>
                  ))}
                </select>
              </label>
            </div>
            <p className="cfg-line">{ruleLine(form)}</p>
            <p className="muted small">
              예전 1반의 1{word}이 새 반 어디에서 시작할지 정합니다. 다음 반의 1{word}은 한 칸씩 뒤 반으로 이어집니다.
              {fixedRuleCollides(form) && (
                <>
                  {' '}
                  <b>{criterionLabel} 기준</b>에서는 원본 코르빌렉스가 시작 반을 강제해
                  {form.criterion === 'GRADE' && ' 여학생이 룰과 상관없이 늘 한 칸 뒤에서 시작하고,'} 선택지 일부가 같은 결과가 됩니다 (위
                  목록에 나오는 반 이름이 실제 결과입니다).
                </>
              )}
            </p>
          </CfgField>
          <CfgField title="배분 방식" help="자동 배정 = 웹 코르빌렉스와 같은 결과. 바꿀 일이 거의 없습니다">
            <select id="cfg-engine" value={form.distributeType} onChange={(e) => patch({ distributeType: e.target.value })}>
              {Object.entries(caseConfigLabels.engine).map(([key, text]) => (
                <option key={key} value={key}>
                  {text}
                </option>
              ))}
            </select>
          </CfgField>
        </>
      )}
      {pendingRank !== null && (
        <ConfirmDialog
          title="고정배정을 정말 넓힐까요?"
          warn
          confirmLabel="그래도 바꾸기"
          message={
            <>
              <p>
                <b>{labelHead(pendingLabel)}</b> 고정은 <b>권장하지 않습니다.</b>
              </p>
              <p>못 박은 학생은 처음 자리가 규칙대로 정해져, 컴퓨터가 성적·남녀·요청을 고르게 맞출 여지가 그만큼 줄어듭니다.</p>
              <p>반마다 인원이나 평균이 덜 고르게 나올 수 있으니, 꼭 필요할 때만 넓히고 5단계 검증에서 결과를 확인하세요.</p>
            </>
          }
          onConfirm={async () => patch({ fixedRank: pendingRank })}
          onClose={() => setPendingRank(null)}
        />
      )}
    </section>
  );
}
