// A small roster whose requests and groups contradict each other in every way
// the pre-run checks know, for tests that assert their texts one by one.
// Previous class (id - 1) % 4 + 1, order ceil(id / 4), so student 7 reads "3-2 <name>".

import type { BanGroup, Student } from '../../api/types';
import { makeGroup, makeStudent } from './roster';

const NAMES = [
  '강가온', '고나래', '구다온', '권라온', '김마루', '김바다', '김사랑', '김아라', '김자람', '나차오',
  '남카이', '노타미', '김하늘', '김하늘', '도파랑', '류하람', '문가람', '민나비', '박다솜', '박라희',
  '배미르', '백보람', '서새봄', '성아름', '손자운', '송초롱', '신큰별', '안태양', '양푸름', '엄하린',
  '오가을', '우나린', '원다빈', '유리안', '윤마음', '이보미', '임새롬', '장은솔', '전지호', '정한결',
];

export const ZOO_CLASS_COUNT = 4;

/**
 * Students 1-40 and their groups:
 * - 1 → 2 → 3 same-class chain, with 1 asking 3 into a different class;
 * - 4-8 pairwise different-class requests (a 5-clique for 4 classes);
 * - 9 asks for excluded 10, 11 asks for 12 who is transferring out;
 * - 13 and 14 share the name 김하늘;
 * - 15-23 form the 9-member "다문화 학생 그룹", with 15 → 16 → 17 → 18 chained;
 * - "합창단" is 19, 20 and 24, with 19 asking for 20;
 * - 25 is named by 26-30 for different classes (a hub);
 * - 31 and 32, both under behaviour guidance, ask for each other;
 * - 34 asks for 33 while 33 asks 34 into a different class;
 * - 35 → 36 → 37 → 38 → 39 → 40 is a chain of six.
 */
export function conflictZoo(): { students: Student[]; groups: BanGroup[] } {
  const students = NAMES.map((name, i) => {
    const id = i + 1;
    return makeStudent({
      id,
      name,
      gender: id % 2 === 0 ? 'F' : 'M',
      prevClassNo: ((id - 1) % 4) + 1,
      prevClassOrder: Math.ceil(id / 4),
      scoreTotal: 60 + ((id * 7) % 40),
      birthDate: `2016.${String(((id - 1) % 12) + 1).padStart(2, '0')}.${String(((id * 3) % 28) + 1).padStart(2, '0')}`,
    });
  });
  const s = (id: number) => students[id - 1];
  const same = (from: number, to: number) => s(from).sameBanIds.push(to);
  const diff = (from: number, to: number) => s(from).diffBanIds.push(to);

  same(1, 2);
  same(2, 3);
  diff(1, 3);
  for (let a = 4; a <= 8; a++) for (let b = a + 1; b <= 8; b++) diff(a, b);
  same(9, 10);
  s(10).excluded = true;
  same(11, 12);
  s(12).transferType = '전출';
  for (let id = 15; id <= 23; id++) s(id).multiCulture = true;
  same(15, 16);
  same(16, 17);
  same(17, 18);
  same(19, 20);
  for (let id = 26; id <= 30; id++) diff(id, 25);
  s(31).guideScore = 2;
  s(31).guideNote = '교우 관계';
  s(32).guideScore = 1;
  s(32).guideNote = '수업 태도';
  same(31, 32);
  same(34, 33);
  diff(33, 34);
  for (let id = 35; id < 40; id++) same(id, id + 1);

  const groups = [
    makeGroup(1, '다문화 학생 그룹', [15, 16, 17, 18, 19, 20, 21, 22, 23], { description: '업로드 시 자동 생성' }),
    makeGroup(2, '합창단', [19, 20, 24]),
  ];
  return { students, groups };
}
