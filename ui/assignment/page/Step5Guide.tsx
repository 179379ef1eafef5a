// The guide of the verification page.
import { GuideCard, GuideCards, GuideFlow, GuideModal, GuideNote, GuideSection, StepRef } from '../../shell/guide';

export function Step5Guide({ onClose }: { onClose: () => void }) {
  return (
    <GuideModal
      step={5}
      title="반배정 결과 검증 & 보고"
      lead="반마다 고르게 나뉘었는지 한눈에 보고, 결과보고서를 내려받습니다."
      onClose={onClose}
    >
      <GuideSection icon="👀" title="이렇게 보세요">
        <GuideFlow
          steps={[
            { icon: '📚', title: '반별 현황표', desc: '인원 · 성비 · 평균 · 균등이 고른가' },
            { icon: '🧾', title: '요청 결과 카드', desc: <>빨간 <b>실패</b>가 있는가</> },
            { icon: '🛠', title: '고칠 게 있으면', desc: <>학생 이름을 눌러 <StepRef n={6} />에서 옮깁니다</> },
            { icon: '📗', title: '결과보고서 다운로드', desc: '회의·결재용 엑셀' },
          ]}
        />
      </GuideSection>
      <GuideSection icon="📊" title="반별 현황표 읽는 법">
        <ul className="gd-list">
          <li>반 이름을 누르면 그 반 학생 목록이 열립니다.</li>
          <li>
            <b>전출전 인원</b>은 전출 예정 학생까지 센 인원, <b>전출후 예상 인원</b>은 그 학생들을 뺀 인원입니다. 새 반의
            실제 인원은 전출후 인원입니다.
          </li>
          <li>배정기준이 성적이면 전출 제외 학생의 반 평균 성적이, 생년월일이면 평균 생년월일이 나옵니다.</li>
          <li>생활지도·학습지도는 고 3점 · 중 2점 · 저 1점으로 더하고, 괄호 안은 고·중·저 인원입니다.</li>
          <li>
            <b>균등 1+2+3</b>은 반마다 생활지도 점수 + 학습지도 점수 + 특수교육 인원(1명 = 1점)을 더한 값입니다.
          </li>
        </ul>
      </GuideSection>
      <GuideSection icon="🧾" title="요청 결과 카드 4개">
        <ul className="gd-list">
          <li>
            <b>다른반 요청</b>·<b>같은반 요청</b>: 학생마다 요청한 친구와 나뉘었는지(붙었는지) 봅니다.
          </li>
          <li>
            <b>동명이인</b>: 이름이 똑같은 학생들이 서로 다른 반에 갔는지 봅니다.
          </li>
          <li>
            <b>비중복 그룹</b>: 한 그룹 학생들이 한 반에 몰리지 않았는지 봅니다.
          </li>
          <li>
            <span className="badge badge-success">성공</span> 요청대로 됨 ·{' '}
            <span className="badge badge-danger">실패</span> 학생 이름을 누르면 <StepRef n={6} />에서 그 학생이 선택됩니다.
          </li>
        </ul>
      </GuideSection>
      <GuideSection icon="📈" title="맨 아래 남녀 배정 현황">
        <p>지금 반(줄)에서 새 반(칸)으로 남녀가 몇 명씩 갔는지 보여 줍니다. 숫자를 누르면 그 학생들이 나옵니다.</p>
      </GuideSection>
      <GuideNote tone="warn">
        노란 띠 &quot;지금 학생 정보와 다릅니다&quot;가 보이면 실행 뒤에 명단이 바뀐 것입니다 — <StepRef n={4} />에서 다시
        실행하세요.
      </GuideNote>
      <GuideSection icon="📗" title="결과보고서에 들어 있는 것 (A4 인쇄용)">
        <GuideCards cols={3}>
          <GuideCard icon="가" title="가 · 재적현황">
            현재 반별 재적 · 전출예정 (신입생은 없음)
          </GuideCard>
          <GuideCard icon="나" title="나 · 반배정집계표" tone="green">
            위 반별 현황표 그대로
          </GuideCard>
          <GuideCard icon="다" title="다 · 학급배정 기초자료" tone="amber">
            학생마다 현재 반 → 새 반
          </GuideCard>
          <GuideCard icon="라" title="라 · 학생명부" tone="violet">
            새 반별 명부 (번호 포함)
          </GuideCard>
          <GuideCard icon="⬆" title="나이스업로드" tone="red">
            나이스에 그대로 올리는 자료
          </GuideCard>
        </GuideCards>
      </GuideSection>
    </GuideModal>
  );
}
